#pragma once
// "Connect to Host": choose the host profile to connect with and, in "Remote - Remote", the
// region that shows the host. The only place where profiles are added, edited and deleted;
// such changes reach the application's profiles at once, whether the dialog then connects or not.

#include "platform/prompt/UserPrompt.h"
#include "core/settings/ProfileStore.h"

#include <QDialog>
#include <string>

struct AppSettings;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;

class CConnectDialog final : public QDialog, public ModalDialog {
    Q_OBJECT
public:
    /// Copies every profile of settings into workingProfiles.
    explicit CConnectDialog(AppSettings& settings, QWidget* parent = nullptr);

    int DoModal() { return Prompt().RunDialog(*this); }
    int RunModal() override { return exec(); }

    /// Makes the application's profiles equal to workingProfiles.
    void CommitProfiles();

    std::string selectedProfile;  ///< the profile chosen with Connect
    ProfileStore workingProfiles;
    int regionChoice = -1;        ///< 0 "Use Upper Region", 1 "Use Lower Region"

    // The controls, for the people and tests that drive them.
    QListWidget* profileList() const { return m_list; }
    QPushButton* connectButton() const { return m_connect; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* editButton() const { return m_edit; }
    QPushButton* deleteButton() const { return m_delete; }
    QRadioButton* upperButton() const { return m_upper; }
    QRadioButton* lowerButton() const { return m_lower; }

    void OnConnect();
    void OnAdd();
    void OnEdit();
    void OnDelete();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Initialize();
    void UpdateButtons();
    /// Where name goes among the list's names (sorted without regard to case).
    int SortedRow(const std::string& name) const;
    std::string NameAt(int row) const;
    /// The first row whose name begins with remembered (any case); -1 for none.
    int RememberedRow(const std::string& remembered) const;
    QListWidgetItem* NewItem(const std::string& name) const;

    AppSettings& m_settings;
    bool m_initialized = false;
    QListWidget* m_list;
    QPushButton* m_connect;
    QPushButton* m_add;
    QPushButton* m_edit;
    QPushButton* m_delete;
    QRadioButton* m_upper;
    QRadioButton* m_lower;
};
