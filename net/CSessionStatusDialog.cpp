#include "net/CSessionStatusDialog.h"

#include "net/StatusLog.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

CSessionStatusDialog::CSessionStatusDialog(QWidget* parent) : QDialog(parent), m_log(new QPlainTextEdit)
{
    setWindowTitle(QStringLiteral("FTP Session Status"));
    resize(520, 360);
    m_log->setReadOnly(true);
    m_log->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The log's lines end in CR LF; the box wants plain line breaks.
    QString text = StatusLog::Instance().text();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    m_log->setPlainText(text);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    QPushButton* clear = buttons->addButton(QStringLiteral("&Clear"), QDialogButtonBox::ActionRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(clear, &QPushButton::clicked, this, &CSessionStatusDialog::OnClear);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_log);
    layout->addWidget(buttons);
}

void CSessionStatusDialog::OnClear()
{
    StatusLog::Instance().Clear();
    m_log->clear();
}
