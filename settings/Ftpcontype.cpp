/*
 * Two choices, whose indices 0 and 1 match LocalRemote and RemoteRemote.
 */
#include "settings/Ftpcontype.h"

#include <QVBoxLayout>

Ftpcontype::Ftpcontype()
    : ChoicePage(QStringLiteral("FTP Connection Type"), QStringLiteral("Machine Orientation"),
                 {QStringLiteral("Local - Remote"), QStringLiteral("Remote - Remote")})
{
    pageLayout()->addStretch();
}
