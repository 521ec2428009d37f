#pragma once
// The "Email" page of the Option Setting sheet: the address offered as the anonymous password.

#include "settings/CSheet.h"

#include <string>

class QLineEdit;

class Preference final : public PropertyPage {
    Q_OBJECT
public:
    Preference();

    std::string email;

    bool StoreControls() override;
    QLineEdit* emailBox() const { return m_email; }

protected:
    /// An empty address becomes the default one before it is shown.
    void BeforeFirstShow() override;
    void LoadControls() override;

private:
    QLineEdit* m_email;
};
