#pragma once
// A copy as the window would see it run: its job and dialog while it runs, for tests that
// act in the middle of one (a Cancel, a look at the dialog).

#include "transfer/CopyProgressDialog.h"
#include "transfer/RecursiveCopy.h"
#include "core/transfer/ParallelCopy.h"

#include "CopyFixture.h"

#include <QPointer>

struct WatchedCopy {
    ParallelCopy* job = nullptr;
    QPointer<CopyProgressDialog> dialog;

    CopyHost host()
    {
        CopyHost watched;
        watched.running = [this](ParallelCopy* running, CopyProgressDialog* shown) {
            job = running;
            dialog = shown;
        };
        return watched;
    }
};

/// A copy test whose copies run as the window runs them, watched; one file at a time, in the
/// walk's order, which these tests read (several at once are tested on their own).
class WindowCopyFixture : public CopyFixture {
protected:
    WindowCopyFixture() { settings.transfersAtOnce = 1; }

    WatchedCopy copy;  ///< the copy that runs, for CopyFiles(..., copy.host())
};
