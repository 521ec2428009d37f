/*
 * Checks the StatusLog shared across the process, which records connection events as timed lines,
 * the status bar callback it feeds, and the dialog that shows, follows, clears and saves it. The
 * fixture clears the shared log, resets closing and routes status bar text into a member, then
 * unhooks it in TearDown, because the log outlives each test. One test connects to a real FTP
 * server process and reads back its steps, commands and replies. The others call
 * CStatusSession::OnStatusCallback directly with event codes. Untimed strips each line's time so
 * the expected lines compare only the rest.
 */
#include "net/CSessionStatusDialog.h"
#include "net/CStatusSession.h"
#include "net/StatusLog.h"

#include "../support/FtpServerProcess.h"
#include "../support/TempTree.h"

#include "platform/fs/AtomicFile.h"
#include "platform/prompt/UserPrompt.h"

#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

class Log : public ::testing::Test {
protected:
    void SetUp() override
    {
        StatusLog::Instance().Clear();
        StatusLog::Instance().closing = false;
        // statusBar starts as "untouched", so a blank status can be told apart from no call at
        // all.
        StatusLog::Instance().SetStatusBar([this](const QString& text) { statusBar = text; });
    }
    // The callback captures this, so it is removed before the fixture is destroyed and the shared
    // log cannot call it afterwards.
    void TearDown() override { StatusLog::Instance().SetStatusBar(nullptr); }

    QString statusBar = QStringLiteral("untouched");
    ScriptedPrompt prompt;
    ScopedPrompt installed{prompt};
};


} // namespace

// The log's lines without their times: "HH:MM:SS" and a blank before each.
static QStringList Untimed(const QString& text)
{
    static const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d( |$)"));
    // Lines end in CR LF, and the final CR LF leaves an empty last piece, which is dropped.
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.pop_back();
    for (QString& line : lines) {
        EXPECT_TRUE(time.match(line).hasMatch()) << line.toStdString();
        // Nine characters are the time plus its blank. A line with no message is just "HH:MM:SS",
        // eight characters, so removing nine leaves "".
        line.remove(0, 9);
    }
    return lines;
}

TEST_F(Log, AConnectWritesItsStepsCommandsAndRepliesAndTheStatusBarFollows)
{
    TempTree root;
    auto server = std::make_unique<FtpServerProcess>(root.path());
    CStatusSession session(11);
    // This is enabled before Open so that the connect's own events reach the log.
    session.EnableStatusCallback();
    auto connection = session.Open(RemoteLogin{"127.0.0.1", server->port(), "tester", "secret", true});
    const QString address = QStringLiteral("127.0.0.1:%1").arg(server->port());
    const QStringList lines = Untimed(StatusLog::Instance().text());
    // Each step logs two lines, its argument and then its message. A "  " prefix marks events, "<
    // " replies, "> " commands and "! " errors.
    const QStringList expectedStart{"  A new handle has been created",
                                    "  127.0.0.1",
                                    "  Looking up the IP address",
                                    "  127.0.0.1",
                                    "  Successfully found the IP address",
                                    "  " + address,
                                    "  Connecting to the socket address",
                                    "  " + address,
                                    "  Successfully connected to the socket address"};
    // The extra six keep the greeting and the three AUTH TLS lines, read by index below, inside
    // the list.
    ASSERT_GT(lines.size(), expectedStart.size() + 6);
    EXPECT_EQ(lines.mid(0, expectedStart.size()), expectedStart);
    EXPECT_TRUE(lines[expectedStart.size()].startsWith("< 220 ")) << "the greeting";
    EXPECT_EQ(lines.mid(expectedStart.size() + 1, 3), (QStringList{"  Sending the information request to the server", "> AUTH TLS",
                                                                    "  Successfully sent the information request to the server"}));
    EXPECT_TRUE(lines.contains("> USER tester"));
    EXPECT_TRUE(lines.contains("> PASS ****"));
    EXPECT_FALSE(StatusLog::Instance().text().contains("secret")) << "no password in the log";
    // "! 5" is an error line that carries a 5xx reply.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith("! 5"); }))
        << "AUTH TLS refused by a plain server: an error line";
    EXPECT_EQ(statusBar, "Successfully received a response from the server") << "commands and replies stay in the log";

    // While the program closes, events reach only the log.
    StatusLog::Instance().closing = true;
    statusBar = "kept";
    connection->Close();
    EXPECT_EQ(Untimed(StatusLog::Instance().text()).back(), "  Successfully terminated this handle value");
    EXPECT_EQ(statusBar, "kept");
    StatusLog::Instance().closing = false;


    // A failure of the connection itself is an error line too.
    auto broken = session.Open(RemoteLogin{"127.0.0.1", server->port(), "tester", "secret", true});
    // The log is cleared after Open and the server is destroyed before the command, so only the
    // lines of the broken connection remain.
    StatusLog::Instance().Clear();
    server.reset();
    EXPECT_FALSE(broken->CreateDirectory("x"));
    EXPECT_FALSE(Untimed(StatusLog::Instance().text()).filter(QRegularExpression("^! The (server|connection)")).isEmpty())
        << StatusLog::Instance().text().toStdString();

}

TEST_F(Log, UnknownCodesAddAnEmptyLineAndBlankTheStatusBar)
{
    // Code 99 is one the callback does not know. It still writes a timed line with no message,
    // which Untimed turns into one empty string.
    CStatusSession::OnStatusCallback(1, 99, "ignored");
    EXPECT_EQ(Untimed(StatusLog::Instance().text()), QStringList{""});
    EXPECT_EQ(statusBar, "");
}

TEST_F(Log, TheStatusDialogOpensAtTheNewestLineFollowsClearsAndSaves)
{
    {
        // A dialog opened on an empty log shows nothing, and Clear on it keeps it empty.
        CSessionStatusDialog empty;
        EXPECT_TRUE(empty.logBox()->toPlainText().isEmpty());
        empty.OnClear();
        EXPECT_TRUE(empty.logBox()->toPlainText().isEmpty());
    }
    // Each call writes two lines, so 200 calls fill 400 lines and the newest is a message line.
    for (int i = 0; i < 200; ++i)
        CStatusSession::OnStatusCallback(1, StatusResolvingName, "host" + std::to_string(i) + ".example.org");
    CSessionStatusDialog dialog;
    dialog.show();
    // The box separates lines with '\n', where the log text uses CR LF.
    const QStringList shown = dialog.logBox()->toPlainText().split('\n');
    ASSERT_EQ(shown.size(), 400);
    EXPECT_TRUE(shown.back().endsWith("   Looking up the IP address"));
    EXPECT_TRUE(dialog.logBox()->isReadOnly());
    QScrollBar* bar = dialog.logBox()->verticalScrollBar();
    // The scroll to the end may happen after show returns, so the test waits for it for up to two
    // seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }, 2000))
        << "opened at the newest line";
    CStatusSession::OnStatusCallback(1, StatusNameResolved, "10.0.0.1");
    EXPECT_TRUE(dialog.logBox()->toPlainText().endsWith("Successfully found the IP address")) << "new lines follow";
    EXPECT_EQ(bar->value(), bar->maximum());
    bar->setValue(0);  // the user scrolls back to read
    CStatusSession::OnStatusCallback(1, StatusConnectingToServer, "10.0.0.1:21");
    EXPECT_EQ(bar->value(), 0) << "and is left there";

    // Save As writes the whole log, each line as shown, and replaces an old file only whole.
    TempTree where;
    const std::string file = where.path("session.log");
    // The save dialog is answered by choosing the file. The saved text is the box's text plus a
    // final newline that the box lacks.
    prompt.PlanDialog([&](ModalDialog& d) {
        auto& ask = dynamic_cast<LogFileDialog&>(d);
        EXPECT_EQ(ask.acceptMode(), QFileDialog::AcceptSave);
        ask.selectFile(QString::fromStdString(file));
        return int(QDialog::Accepted);
    });
    dialog.OnSaveAs();
    std::string saved;
    ASSERT_EQ(ReadWholeFile(file, saved), 0);
    EXPECT_EQ(QString::fromStdString(saved), dialog.logBox()->toPlainText() + "\n");
    prompt.PlanDialog([&](ModalDialog& d) {
        dynamic_cast<LogFileDialog&>(d).selectFile(QString::fromStdString(file + "/inner.log"));  // under a file
        return int(QDialog::Accepted);
    });
    dialog.OnSaveAs();
    // The failed save shows exactly one message, and rfind at 0 checks that it starts with the
    // path and a colon.
    ASSERT_EQ(prompt.texts().size(), 1u) << ::testing::PrintToString(prompt.texts());
    EXPECT_EQ(prompt.texts()[0].rfind("The session log could not be saved to " + file + "/inner.log: ", 0), 0u) << prompt.texts()[0];
    ASSERT_EQ(ReadWholeFile(file, saved), 0);
    EXPECT_EQ(QString::fromStdString(saved), dialog.logBox()->toPlainText() + "\n") << "the first file is untouched";

    // Clear empties the shared log and not only the box, so a dialog opened later starts from just
    // the new line.
    dialog.OnClear();
    EXPECT_TRUE(StatusLog::Instance().text().isEmpty());
    CStatusSession::OnStatusCallback(1, StatusConnectingToServer, "10.0.0.1:21");
    CSessionStatusDialog reopened;
    // The reopened box's text is turned back into CR LF lines so that Untimed can read it.
    EXPECT_EQ(Untimed(QString(reopened.logBox()->toPlainText() + "\n").replace("\n", "\r\n")),
              (QStringList{"  10.0.0.1:21", "  Connecting to the socket address"}));
}
