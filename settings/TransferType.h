#pragma once
// The "Transfer Method" page: binary (FTP type I) or ASCII (FTP type A) transfers.

#include "settings/ChoicePage.h"

class TransferType final : public ChoicePage {
    Q_OBJECT
public:
    TransferType();
};
