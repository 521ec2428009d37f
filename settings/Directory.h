#pragma once
// The "Initial Root Directory" page of the Host Profile sheet.

#include "settings/CSheet.h"

#include <string>

class QLineEdit;

class Directory final : public PropertyPage {
    Q_OBJECT
public:
    Directory();

    std::string rootDir;

    bool StoreControls() override;
    void OnOK() override;
    QLineEdit* directoryBox() const { return m_directory; }

protected:
    void LoadControls() override;

private:
    QLineEdit* m_directory;
};
