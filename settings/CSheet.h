#pragma once
// A tabbed property sheet: pages that take their values from members when first shown, give
// them back when left or when the sheet closes with OK, and refuse to be left while a control
// holds something invalid. Runs modally through the prompt seam.

#include "platform/prompt/UserPrompt.h"

#include <QDialog>
#include <vector>

class QTabWidget;

class PropertyPage : public QWidget {
    Q_OBJECT
public:
    explicit PropertyPage(const QString& caption) { setWindowTitle(caption); }

    /// True once the page has been shown: only then do its controls hold its values.
    bool initialized() const { return m_initialized; }

    /// The first time the page is shown: its members go into its controls.
    void Initialize();
    /// Controls to members; false, after telling the user, when a control's text is invalid.
    virtual bool StoreControls() { return true; }
    /// Closing the sheet with OK, after the data exchange.
    virtual void OnOK() {}

protected:
    virtual void BeforeFirstShow() {}
    virtual void LoadControls() = 0;
    virtual void AfterFirstShow() {}

private:
    bool m_initialized = false;
};

class CSheet : public QDialog, public ModalDialog {
    Q_OBJECT
public:
    explicit CSheet(const QString& caption, QWidget* parent = nullptr, int firstPage = 0);

    /// The sheet owns page from here on.
    void AddPage(PropertyPage* page);
    void SetActivePage(int index);
    PropertyPage* page(int index) const;
    /// The page that was current when the sheet was last closed.
    int activePage() const { return m_activePage; }

    /// Runs the sheet through the prompt seam; QDialog::Accepted on OK.
    int DoModal() { return Prompt().RunDialog(*this); }
    int RunModal() override { return exec(); }

    /// OK: the current page gives back its values (the sheet stays open if it cannot),
    /// then every page that was shown runs its OK processing.
    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnPageChanged(int index);

    QTabWidget* m_tabs;
    int m_current = -1;
    int m_activePage = 0;
};
