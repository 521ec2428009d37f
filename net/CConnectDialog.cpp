/*
 * Lets the user pick, add, edit or delete host profiles, working on workingProfiles, a copy of the
 * application's profiles taken in the constructor. The list has one row per profile, sorted
 * without regard to case, and each item keeps the exact name under kNameRole. Each add, edit or
 * delete changes the copy and the list; CommitProfiles then replaces the application's profiles
 * with the copy, and they are saved at once. Initialize fills the list on first show, and
 * OnConnect records the chosen name.
 */
#include "net/CConnectDialog.h"

#include "platform/prompt/UserPrompt.h"

#include "core/listing/SortKey.h"
#include "core/settings/AppSettings.h"
#include "settings/HostProfileSheet.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// NameAt reads the name from this role rather than from the shown text, so it gets back exactly
// the std::string that was inserted.
constexpr int kNameRole = Qt::UserRole;

// Each store gets its own PROFILE, so editing the working copy leaves the application's profiles
// alone until CommitProfiles.
std::unique_ptr<PROFILE> Copy(const PROFILE& profile) { return std::make_unique<PROFILE>(profile); }

} // namespace

CConnectDialog::CConnectDialog(AppSettings& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_list(new QListWidget), m_connect(new QPushButton(QStringLiteral("&Connect"))),
      m_add(new QPushButton(QStringLiteral("&Add..."))), m_edit(new QPushButton(QStringLiteral("&Edit..."))),
      m_delete(new QPushButton(QStringLiteral("&Delete"))), m_upper(new QRadioButton(QStringLiteral("Use &Upper Region"))),
      m_lower(new QRadioButton(QStringLiteral("Use &Lower Region")))
{
    settings.profiles.ForEach([this](const std::string& name, const PROFILE& profile) { workingProfiles.SetAt(name, Copy(profile)); });

    setWindowTitle(QStringLiteral("Connect to Host"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_connect->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));

    auto* regions = new QGroupBox(QStringLiteral("Display Directory Tree"));
    auto* regionLayout = new QVBoxLayout(regions);
    regionLayout->addWidget(m_upper);
    regionLayout->addWidget(m_lower);

    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {m_connect, m_add, m_edit, m_delete, cancel})
        buttons->addWidget(button);
    buttons->addStretch();
    auto* listColumn = new QVBoxLayout;
    auto* listLabel = new QLabel(QStringLiteral("&Profile List:"));
    listLabel->setBuddy(m_list);
    listColumn->addWidget(listLabel);
    listColumn->addWidget(m_list);
    listColumn->addWidget(regions);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(listColumn, 1);
    layout->addLayout(buttons);

    connect(m_connect, &QPushButton::clicked, this, &CConnectDialog::OnConnect);
    connect(m_add, &QPushButton::clicked, this, &CConnectDialog::OnAdd);
    connect(m_edit, &QPushButton::clicked, this, &CConnectDialog::OnEdit);
    connect(m_delete, &QPushButton::clicked, this, &CConnectDialog::OnDelete);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &CConnectDialog::UpdateButtons);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &CConnectDialog::OnConnect);
    // regionChoice starts at -1, meaning no region; only these clicks set it to 0 or 1.
    connect(m_upper, &QRadioButton::clicked, this, [this] { regionChoice = 0; });
    connect(m_lower, &QRadioButton::clicked, this, [this] { regionChoice = 1; });
}

void CConnectDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Filling happens on show rather than in the constructor, so a regionChoice set after
    // construction decides the radio buttons and the remembered profile.
    Initialize();
}

void CConnectDialog::Initialize()
{
    // Later shows of the same dialog must not insert the rows a second time.
    if (m_initialized)
        return;
    m_initialized = true;
    m_upper->setChecked(regionChoice == 0);
    m_lower->setChecked(regionChoice == 1);
    UpdateButtons();
    if (m_settings.connectionType == LocalRemote) {
        m_upper->setEnabled(false);
        m_lower->setEnabled(false);
    }
    // Each name goes in at SortedRow, so the list stays in case-insensitive order whatever order
    // ForEach gives.
    workingProfiles.ForEach([this](const std::string& name, const PROFILE&) { m_list->insertItem(SortedRow(name), NewItem(name)); });

    // The remembered profile: the first name, in list order, that begins with it (any case).
    // Nothing remembered for the region (a first start) or found: the other region's, else
    // the first profile, so that Connect answers Enter at once.
    const bool offered = regionChoice == 0 || regionChoice == 1;
    // With regionChoice -1 both names are empty, RememberedRow gives -1 for each, and row 0 is
    // chosen. Example: regionChoice 1, profileName[1] "ser", rows alpha, server1, Server2 give row
    // 1.
    const std::string remembered = offered ? m_settings.profileName[regionChoice] : "";
    const std::string other = offered ? m_settings.profileName[1 - regionChoice] : "";
    int chosen = RememberedRow(remembered);
    if (chosen < 0)
        chosen = RememberedRow(other);
    if (chosen < 0 && m_list->count() > 0)
        chosen = 0;
    if (chosen >= 0)
        m_list->setCurrentRow(chosen);
    m_list->setFocus(Qt::OtherFocusReason);
    UpdateButtons();
}

int CConnectDialog::RememberedRow(const std::string& remembered) const
{
    if (remembered.empty())
        return -1;
    for (int row = 0; row < m_list->count(); ++row) {
        const std::string name = NameAt(row);
        // The size check keeps substr within name; only the first remembered.size() characters are
        // compared.
        if (name.size() >= remembered.size() && CompareNoCase(std::string_view(name).substr(0, remembered.size()), remembered) == 0)
            return row;
    }
    return -1;
}

QListWidgetItem* CConnectDialog::NewItem(const std::string& name) const
{
    auto* item = new QListWidgetItem(QString::fromStdString(name));
    item->setData(kNameRole, QByteArray::fromStdString(name));
    return item;
}

std::string CConnectDialog::NameAt(int row) const
{
    const QListWidgetItem* item = m_list->item(row);
    // A row with no item gives an empty name.
    return item != nullptr ? item->data(kNameRole).toByteArray().toStdString() : std::string();
}

int CConnectDialog::SortedRow(const std::string& name) const
{
    int row = 0;
    // A name equal to others without regard to case goes after them, since a tie still advances.
    // Example: rows alpha, Beta and name beta give row 2.
    while (row < m_list->count() && CompareNoCase(NameAt(row), name) <= 0)
        ++row;
    return row;
}

void CConnectDialog::UpdateButtons()
{
    const bool selected = !m_list->selectedItems().isEmpty();
    m_connect->setEnabled(selected);
    m_edit->setEnabled(selected);
    m_delete->setEnabled(selected);
}

void CConnectDialog::OnConnect()
{
    if (m_list->selectedItems().isEmpty())
        return;
    // With single selection, the first selected item is the only one.
    selectedProfile = NameAt(m_list->row(m_list->selectedItems().first()));
    // The name is remembered only for region 0 or 1, so a choice of -1 leaves profileName
    // unchanged.
    if (regionChoice == 0 || regionChoice == 1)
        m_settings.profileName[regionChoice] = selectedProfile;
    accept();
}

void CConnectDialog::OnAdd()
{
    PROFILE profile;
    // A cancelled sheet leaves both the working copy and the list unchanged.
    if (!RunHostProfileSheet(profile, true, m_settings.email, this, m_settings.vault))
        return;
    const std::string name = profile.name;
    workingProfiles.SetAt(name, Copy(profile));
    m_list->insertItem(SortedRow(name), NewItem(name));
    // The profile reaches the application here, so it stays even if the dialog is then cancelled.
    CommitProfiles();
    m_settings.profilesDirty = true;
    MessageBox(m_settings.SaveProfiles());  // committed: a crash later must not lose it
}

void CConnectDialog::OnEdit()
{
    if (m_list->selectedItems().isEmpty())
        return;
    const int row = m_list->row(m_list->selectedItems().first());
    const std::string oldName = NameAt(row);
    PROFILE* working = workingProfiles.Lookup(oldName);
    if (working == nullptr)
        return;
    // The sheet edits a copy, so cancelling it leaves the stored profile as it was.
    PROFILE edited = *working;
    if (!RunHostProfileSheet(edited, false, m_settings.email, this, m_settings.vault))
        return;
    if (edited.name != oldName) {
        // Renamed: filed under the new name, and shown in the same place of the list.
        workingProfiles.RemoveKey(oldName);
        workingProfiles.SetAt(edited.name, Copy(edited));
        // takeItem only removes the item from the list; delete frees it.
        delete m_list->takeItem(row);
        m_list->insertItem(row, NewItem(edited.name));
        // Selecting the new item keeps Connect, Edit and Delete pointing at the renamed profile.
        m_list->setCurrentRow(row);
    } else {
        *working = edited;
    }
    CommitProfiles();
    m_settings.profilesDirty = true;
    MessageBox(m_settings.SaveProfiles());  // committed: a crash later must not lose it
}

void CConnectDialog::OnDelete()
{
    if (m_list->selectedItems().isEmpty())
        return;
    const int row = m_list->row(m_list->selectedItems().first());
    const std::string name = NameAt(row);
    if (!AskYesNo("Delete the profile \"" + name + "\"? Its saved password goes with it."))
        return;
    // The row goes first, then the profile; clearing the selection and calling UpdateButtons leave
    // Connect, Edit and Delete disabled until a row is chosen again.
    delete m_list->takeItem(row);
    workingProfiles.RemoveKey(name);
    m_list->clearSelection();
    UpdateButtons();
    CommitProfiles();
    m_settings.profilesDirty = true;
    MessageBox(m_settings.SaveProfiles());  // committed: a crash later must not lose it
}

void CConnectDialog::CommitProfiles()
{
    // Emptying first means profiles removed from the working copy also leave the application's
    // profiles; each is filed under its profile.name.
    m_settings.profiles.RemoveAll();
    workingProfiles.ForEach([this](const std::string&, const PROFILE& profile) { m_settings.profiles.SetAt(profile.name, Copy(profile)); });
}
