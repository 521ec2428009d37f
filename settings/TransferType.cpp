#include "settings/TransferType.h"

#include <QLabel>
#include <QVBoxLayout>

TransferType::TransferType()
    : ChoicePage(QStringLiteral("Transfer Method"), QString(), {QStringLiteral("FTP Binary"), QStringLiteral("FTP ASCII")})
{
    for (const char* text :
         {"Note:",
          "     The file transfers data using FTP BINARY (Type I) transfer method. The file transfers data exactly as it "
          "exists, with no changes. This is the default transfer method.",
          "     The file transfers using FTP ASCII (Type A) transfer method. Converts control and formatting information "
          "to local equivalents. "}) {
        auto* label = new QLabel(QString::fromUtf8(text));
        label->setWordWrap(true);
        pageLayout()->addWidget(label);
    }
    pageLayout()->addStretch();
}
