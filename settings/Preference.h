#pragma once
// The "Email" page of the Option Setting sheet: the address offered as the anonymous password,
// whether deleting files asks first, and how copies go (servers between themselves, files at once).

#include "settings/CSheet.h"

#include <string>

class QCheckBox;
class QLineEdit;
class QSpinBox;

class Preference final : public PropertyPage {
    Q_OBJECT
public:
    Preference();

    std::string email;
    bool confirmDelete = true;
    bool directServerCopy = true;
    int transfersAtOnce = 4;
    bool copyInDialog = false;

    bool StoreControls() override;
    QLineEdit* emailBox() const { return m_email; }
    QCheckBox* confirmDeleteBox() const { return m_confirmDelete; }
    QCheckBox* directServerCopyBox() const { return m_directServerCopy; }
    QSpinBox* transfersAtOnceBox() const { return m_transfersAtOnce; }

protected:
    /// An empty address becomes the default one before it is shown.
    void BeforeFirstShow() override;
    void LoadControls() override;

private:
    QLineEdit* m_email;
    QCheckBox* m_confirmDelete;
    QCheckBox* m_directServerCopy;
    QSpinBox* m_transfersAtOnce;
    QCheckBox* m_copyInDialog;
};
