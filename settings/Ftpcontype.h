#pragma once
// The "FTP Connection Type" page: which machines the two regions browse.

#include "settings/ChoicePage.h"

class Ftpcontype final : public ChoicePage {
    Q_OBJECT
public:
    Ftpcontype();
};
