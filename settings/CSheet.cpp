/*
 * Implements a tabbed sheet in which each page fills its controls only the first time it becomes
 * current. Leaving a page, or pressing OK, pulls its values back through StoreControls. m_current
 * records the page being left, because currentChanged reports only the new index. accept validates
 * the current page and then runs OnOK on every page that was shown. Both closings record the
 * current tab for activePage.
 */
#include "settings/CSheet.h"

#include <QDialogButtonBox>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

void PropertyPage::Initialize()
{
    // The flag is set before the hooks run, so a nested call returns at once. BeforeFirstShow can
    // still adjust members before LoadControls copies them, and AfterFirstShow sees the loaded
    // controls.
    if (m_initialized)
        return;
    m_initialized = true;
    BeforeFirstShow();
    LoadControls();
    AfterFirstShow();
}

CSheet::CSheet(const QString& caption, QWidget* parent, int firstPage)
    : QDialog(parent), m_tabs(new QTabWidget(this)), m_activePage(firstPage)
{
    setWindowTitle(caption);
    m_tabs->setUsesScrollButtons(false);  // every page's tab in sight
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSheet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSheet::reject);
    connect(m_tabs, &QTabWidget::currentChanged, this, &CSheet::OnPageChanged);
}

void CSheet::AddPage(PropertyPage* page)
{
    // The first addTab makes index 0 current. With its signal blocked, OnPageChanged does not run,
    // and m_current stays -1 until showEvent.
    const QSignalBlocker quiet(m_tabs);  // pages initialize when shown, not when added
    m_tabs->addTab(page, page->windowTitle());
}

void CSheet::SetActivePage(int index)
{
    if (index >= 0 && index < m_tabs->count())
        m_tabs->setCurrentIndex(index);
}

PropertyPage* CSheet::page(int index) const { return static_cast<PropertyPage*>(m_tabs->widget(index)); }

void CSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the current page is initialized here; the others wait until they are entered.
    m_current = m_tabs->currentIndex();
    if (PropertyPage* current = page(m_current))
        current->Initialize();
}

void CSheet::OnPageChanged(int index)
{
    // Before the sheet is shown, as with SetActivePage before DoModal, the index is only recorded:
    // no page stores or loads.
    if (!isVisible()) {
        m_current = index;
        return;
    }
    // Leaving a page takes its values; a page with an invalid control keeps the focus.
    if (PropertyPage* left = page(m_current);
        left != nullptr && left != page(index) && left->initialized() && !left->StoreControls()) {
        // Blocked so that turning back does not re-enter OnPageChanged and store the refused page
        // a second time.
        const QSignalBlocker quiet(m_tabs);
        m_tabs->setCurrentIndex(m_current);
        return;
    }
    m_current = index;
    if (PropertyPage* entered = page(index))
        entered->Initialize();
}

void CSheet::accept()
{
    if (PropertyPage* current = page(m_tabs->currentIndex());
        current != nullptr && current->initialized() && !current->StoreControls())
        return;
    // OnOK runs in tab order. Pages never shown are skipped, and their members keep the values
    // they were given.
    for (int i = 0; i < m_tabs->count(); ++i) {
        if (page(i)->initialized())
            page(i)->OnOK();
    }
    m_activePage = m_tabs->currentIndex();
    QDialog::accept();
}

void CSheet::reject()
{
    m_activePage = m_tabs->currentIndex();
    QDialog::reject();
}
