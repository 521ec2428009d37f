/*
 * Gives the themed program icon, or the embedded SVG if the theme has none.
 */
#include "app/ProgramIcon.h"

QIcon ProgramIcon() { return QIcon::fromTheme(QStringLiteral("tidewell"), QIcon(QStringLiteral(":/icons/tidewell.svg"))); }
