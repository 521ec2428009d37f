#pragma once
// The "Email" page of the Option Setting sheet: the address offered as the anonymous password,
// and whether deleting files asks first.

#include "settings/CSheet.h"

#include <string>

class QCheckBox;
class QLineEdit;

class Preference final : public PropertyPage {
    Q_OBJECT
public:
    Preference();

    std::string email;
    bool confirmDelete = true;
    bool directServerCopy = true;

    bool StoreControls() override;
    QLineEdit* emailBox() const { return m_email; }
    QCheckBox* confirmDeleteBox() const { return m_confirmDelete; }
    QCheckBox* directServerCopyBox() const { return m_directServerCopy; }

protected:
    /// An empty address becomes the default one before it is shown.
    void BeforeFirstShow() override;
    void LoadControls() override;

private:
    QLineEdit* m_email;
    QCheckBox* m_confirmDelete;
    QCheckBox* m_directServerCopy;
};
