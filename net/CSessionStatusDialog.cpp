#include "net/CSessionStatusDialog.h"

#include "net/StatusLog.h"
#include "platform/fs/AtomicFile.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cstring>

LogFileDialog::LogFileDialog(QWidget* parent) : QFileDialog(parent, QStringLiteral("Save Session Log As"))
{
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setNameFilters({QStringLiteral("Text files (*.txt *.log)"), QStringLiteral("All files (*)")});
    setDefaultSuffix(QStringLiteral("log"));
    setDirectory(QDir::homePath());
    selectFile(QStringLiteral("tidewell-session.log"));
}

QString LogFileDialog::chosenFile() const
{
    const QStringList files = selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

CSessionStatusDialog::CSessionStatusDialog(QWidget* parent) : QDialog(parent), m_log(new QPlainTextEdit)
{
    setWindowTitle(QStringLiteral("FTP Session Status"));
    resize(720, 420);
    m_log->setReadOnly(true);
    m_log->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_log->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The log's lines end in CR LF; the box wants plain line breaks.
    QString text = StatusLog::Instance().text();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    m_log->setPlainText(text);
    connect(&StatusLog::Instance(), &StatusLog::lineAdded, this, &CSessionStatusDialog::Follow);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    QPushButton* clear = buttons->addButton(QStringLiteral("&Clear"), QDialogButtonBox::ActionRole);
    QPushButton* save = buttons->addButton(QStringLiteral("Save &As..."), QDialogButtonBox::ActionRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(clear, &QPushButton::clicked, this, &CSessionStatusDialog::OnClear);
    connect(save, &QPushButton::clicked, this, &CSessionStatusDialog::OnSaveAs);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_log);
    layout->addWidget(buttons);
}

void CSessionStatusDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The newest line is the one wanted; the box knows its height once it is laid out.
    QTimer::singleShot(0, this, [this] {
        m_log->moveCursor(QTextCursor::End);
        m_log->verticalScrollBar()->setValue(m_log->verticalScrollBar()->maximum());
    });
}

void CSessionStatusDialog::Follow(const QString& line)
{
    // Scrolled back to read, the user stays where they are; at the end, the view moves on.
    QScrollBar* bar = m_log->verticalScrollBar();
    const bool atEnd = bar->value() >= bar->maximum();
    m_log->appendPlainText(line);
    if (atEnd)
        bar->setValue(bar->maximum());
}

void CSessionStatusDialog::OnClear()
{
    StatusLog::Instance().Clear();
    m_log->clear();
}

void CSessionStatusDialog::OnSaveAs()
{
    LogFileDialog ask(this);
    if (Prompt().RunDialog(ask) != QDialog::Accepted || ask.chosenFile().isEmpty())
        return;
    const std::string file = ask.chosenFile().toStdString();
    // Line ends as on this system; an existing file is replaced only once the new one is whole.
    QString text = StatusLog::Instance().text();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (const int error = WriteFileAtomically(file, text.toStdString(), 0600))
        MessageBox("The session log could not be saved to " + file + ": " + std::strerror(error) + ".");
}
