#include "net/CSessionStatusDialog.h"
#include "net/CStatusSession.h"
#include "net/StatusLog.h"

#include "../support/FtpServerProcess.h"
#include "../support/TempTree.h"

#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace {

class Log : public ::testing::Test {
protected:
    void SetUp() override
    {
        StatusLog::Instance().Clear();
        StatusLog::Instance().closing = false;
        StatusLog::Instance().SetStatusBar([this](const QString& text) { statusBar = text; });
    }
    void TearDown() override { StatusLog::Instance().SetStatusBar(nullptr); }

    QString statusBar = QStringLiteral("untouched");
};

} // namespace

TEST_F(Log, AConnectWritesItsStepsAndTheStatusBarFollows)
{
    TempTree root;
    FtpServerProcess server(root.path());
    CStatusSession session(11);
    session.EnableStatusCallback();
    auto connection = session.GetFtpConnection(FtpLogin{"127.0.0.1", server.port(), "tester", "secret", true});
    const QString address = QStringLiteral("127.0.0.1:%1").arg(server.port());
    const QString expectedStart = QStringLiteral("A new handle has been created\r\n"
                                                 "127.0.0.1\r\nLooking up the IP address\r\n"
                                                 "127.0.0.1\r\nSuccessfully found the IP address\r\n") +
                                  address + QStringLiteral("\r\nConnecting to the socket address\r\n") + address +
                                  QStringLiteral("\r\nSuccessfully connected to the socket address\r\n"
                                                 "Sending the information request to the server\r\n"
                                                 "Successfully sent the information request to the server\r\n"
                                                 "Waiting for the server to respond to a request\r\n"
                                                 "Successfully received a response from the server\r\n");
    EXPECT_TRUE(StatusLog::Instance().text().startsWith(expectedStart)) << StatusLog::Instance().text().toStdString();
    EXPECT_EQ(statusBar, "Successfully received a response from the server");

    // While the program closes, events reach only the log.
    StatusLog::Instance().closing = true;
    connection->Close();
    EXPECT_TRUE(StatusLog::Instance().text().endsWith("Successfully closed the connection to the server\r\n"
                                                      "Successfully terminated this handle value\r\n"));
    EXPECT_EQ(statusBar, "Successfully received a response from the server");
}

TEST_F(Log, UnknownCodesAddAnEmptyLineAndBlankTheStatusBar)
{
    CStatusSession::OnStatusCallback(1, 99, "ignored");
    EXPECT_EQ(StatusLog::Instance().text(), "\r\n");
    EXPECT_EQ(statusBar, "");
}

TEST_F(Log, TheStatusDialogShowsAndClearsTheLog)
{
    {
        CSessionStatusDialog empty;
        EXPECT_TRUE(empty.logBox()->toPlainText().isEmpty());
        empty.OnClear();
        EXPECT_TRUE(empty.logBox()->toPlainText().isEmpty());
    }
    CStatusSession::OnStatusCallback(1, StatusResolvingName, "ftp.example.org");
    CSessionStatusDialog dialog;
    EXPECT_EQ(dialog.logBox()->toPlainText(), "ftp.example.org\nLooking up the IP address");
    EXPECT_TRUE(dialog.logBox()->isReadOnly());
    CStatusSession::OnStatusCallback(1, StatusNameResolved, "10.0.0.1");
    EXPECT_EQ(dialog.logBox()->toPlainText(), "ftp.example.org\nLooking up the IP address") << "no live updates";
    dialog.OnClear();
    EXPECT_TRUE(StatusLog::Instance().text().isEmpty());
    CStatusSession::OnStatusCallback(1, StatusConnectingToServer, "10.0.0.1:21");
    CSessionStatusDialog reopened;
    EXPECT_EQ(reopened.logBox()->toPlainText(), "10.0.0.1:21\nConnecting to the socket address");
}
