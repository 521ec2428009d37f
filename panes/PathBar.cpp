/*
 * A path line bound to a region's tree: ShowPlace copies the tree's selected path in, and Enter
 * hands the typed text to the tree's OpenPath.
 */
#include "panes/PathBar.h"

#include "panes/CBrowserView.h"

#include <QCompleter>

PathBar::PathBar(CBrowserView* tree, QAbstractItemModel* folders, QWidget* parent)
    : QLineEdit(parent), m_tree(tree), m_completer(std::make_unique<QCompleter>(folders))
{
    setPlaceholderText(QStringLiteral("Type a directory's path and press Enter"));
    setToolTip(QStringLiteral("The selected directory. Type a path and press Enter to open it (Ctrl+L comes here)."));
    m_completer->setCaseSensitivity(Qt::CaseSensitive);
    connect(this, &QLineEdit::returnPressed, this, &PathBar::OpenTyped);
}

// The completer is owned here, not by the line edit; detaching it first keeps the base class from
// holding it after the member is destroyed.
PathBar::~PathBar() { setCompleter(nullptr); }

void PathBar::ShowPlace()
{
    if (m_tree == nullptr)
        return;
    const std::string path = m_tree->SelectedPath();
    setEnabled(!path.empty());
    // Local paths complete; a remote one would be completed from the wrong machine.
    setCompleter(m_tree->IsLocal() ? m_completer.get() : nullptr);
    if (hasFocus() && isModified())
        return;  // the user is typing
    setText(QString::fromStdString(path));
    setModified(false);
}

void PathBar::OpenTyped()
{
    const std::string typed = text().toStdString();
    // Cleared before ShowPlace so that it replaces the typed text with the tree's path whether the
    // open worked or not.
    setModified(false);
    const bool opened = m_tree != nullptr && m_tree->OpenPath(typed);
    ShowPlace();
    if (opened)
        emit this->opened();
}
