/*
 * Builds one radio button per label in a button group, using the label's index as the button id,
 * so the checked id is the choice itself. With labels {"A","B"}, choice 1 checks "B".
 */
#include "settings/ChoicePage.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

ChoicePage::ChoicePage(const QString& caption, const QString& group, const QStringList& labels)
    : PropertyPage(caption), m_buttons(new QButtonGroup(this)), m_layout(new QVBoxLayout(this))
{
    auto* box = new QGroupBox(group);
    if (group.isEmpty())
        box->setFlat(true);
    auto* radios = new QVBoxLayout(box);
    for (int i = 0; i < labels.size(); ++i) {
        auto* radio = new QRadioButton(labels[i]);
        m_buttons->addButton(radio, i);
        radios->addWidget(radio);
    }
    m_layout->addWidget(box);
}

void ChoicePage::LoadControls()
{
    // An exclusive group cannot show "none selected"; open it up for a moment.
    m_buttons->setExclusive(false);
    // A choice matching no id, such as -1 or 5, leaves every button unchecked.
    for (QAbstractButton* button : m_buttons->buttons())
        button->setChecked(m_buttons->id(button) == choice);
    m_buttons->setExclusive(true);
}

bool ChoicePage::StoreControls()
{
    choice = m_buttons->checkedId();  // -1 when none is checked
    return true;
}
