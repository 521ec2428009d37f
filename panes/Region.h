#pragma once
// One region without the main window: a tree and its file list, linked, over one machine.
// For the command-line program, benchmarks and tests, which copy between machines with the
// same panes the window shows.

#include "panes/CBrowserView.h"
#include "panes/FileView.h"

#include <string>

struct AppSettings;
class DirItem;
class RemoteConnection;

struct Region {
    /// A region over connection (the local machine without one), built as the window builds it;
    /// index 0 is the upper region, 1 the lower.
    Region(const AppSettings& settings, RemoteConnection* connection, int index);

    /// The directory item at an absolute path, each directory on the way read, and itself;
    /// nullptr when a step is missing.
    DirItem* At(const std::string& path);

    CBrowserView tree;
    FileView list;
};
