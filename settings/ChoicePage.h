#pragma once
// A property page whose value is the index of the selected radio button, -1 when none is.

#include "settings/CSheet.h"

#include <QStringList>

class QButtonGroup;
class QVBoxLayout;

class ChoicePage : public PropertyPage {
    Q_OBJECT
public:
    /// choice: -1 for none; a value with no button selects none.
    int choice = -1;

    bool StoreControls() override;
    QButtonGroup* buttons() const { return m_buttons; }

protected:
    /// One radio button per label, in order, inside a group box titled group (none if empty).
    ChoicePage(const QString& caption, const QString& group, const QStringList& labels);
    void LoadControls() override;
    QVBoxLayout* pageLayout() const { return m_layout; }

private:
    QButtonGroup* m_buttons;
    QVBoxLayout* m_layout;
};
