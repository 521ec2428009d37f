#pragma once
// The program's icon: the desktop theme's "tidewell" where one is installed, else the SVG built
// into the program (sharp at any scale).

#include <QIcon>

QIcon ProgramIcon();
