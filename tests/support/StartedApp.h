#pragma once
// A started program over settings files of its own, with a scripted prompt.

#include "app/CMainFrame.h"
#include "app/CSkerryApp.h"
#include "platform/prompt/UserPrompt.h"
#include "transfer/TransferQueue.h"

#include "TempTree.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

class Started : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The local region starts at home: a home of the test's own.
        if (const char* real = std::getenv("HOME"))
            m_realHome = real;
        setenv("HOME", home.path().c_str(), 1);
        Start();
    }
    void TearDown() override
    {
        if (app)
            app->ExitInstance(0);
        EXPECT_EQ(prompt.unplanned(), 0);
        setenv("HOME", m_realHome.c_str(), 1);
    }
    /// Starts the program (again, after an exit) over the same settings files, with arguments
    /// added to its command line. The Connect dialog that start-up opens is cancelled, unless
    /// the test planned its dialogs itself.
    void Start(bool cancelConnect = true, const QStringList& arguments = {})
    {
        if (cancelConnect)
            prompt.PlanDialog([](ModalDialog&) { return 0; });
        // Without the splash window: a test does not wait ten seconds for it.
        app = std::make_unique<CSkerryApp>(QStringList{"tidewell", "-Embedding"} + arguments,
                                           SettingsLocation{home.path("values.txt"), home.path("profile.orv")});
        ASSERT_TRUE(app->InitInstance());
        frame = app->frame();
    }
    /// Closes the window and runs the exit sequence.
    void Exit()
    {
        frame->close();
        app->ExitInstance(0);
        app.reset();
        frame = nullptr;
    }
    /// Lets the window run until the transfer queue has nothing queued or running (false when
    /// timeout passed first), and then until the shown lists took the copies' news.
    bool Drained(int timeout = 30000)
    {
        QElapsedTimer clock;
        clock.start();
        while (app->transfers()->queue().Unfinished() > 0 && clock.elapsed() < timeout)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const bool drained = app->transfers()->queue().Unfinished() == 0;
        for (QElapsedTimer settle; !settle.isValid() || settle.elapsed() < 250;) {
            if (!settle.isValid())
                settle.start();
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        return drained;
    }
    bool Enabled(Command id)
    {
        emit frame->idle();
        return frame->action(id)->isEnabled();
    }

    TempTree home;
    ScriptedPrompt prompt;
    ScopedPrompt installed{prompt};
    std::unique_ptr<CSkerryApp> app;
    CMainFrame* frame = nullptr;

private:
    std::string m_realHome = "/";
};
