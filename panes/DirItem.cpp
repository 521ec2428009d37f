/*
 * Tree items that keep a directory's exact name bytes and the listing they own, and show the name
 * through DisplayText. From recognises them by their item type, and siblings sort by name ignoring
 * case.
 */
#include "panes/DirItem.h"

#include "panes/DisplayText.h"
#include "core/listing/SortKey.h"

DirItem::DirItem(std::string name, std::unique_ptr<DirNode> node)
    : QTreeWidgetItem(Type), m_name(std::move(name)), m_node(std::move(node))
{
    setText(0, DisplayText(m_name));
}

DirItem* DirItem::From(QTreeWidgetItem* item)
{
    return item != nullptr && item->type() == Type ? static_cast<DirItem*>(item) : nullptr;
}

void DirItem::setName(std::string name)
{
    m_name = std::move(name);
    setText(0, DisplayText(m_name));
}

void DirItem::setLabel(const QString& label) { setText(0, label); }

bool DirItem::operator<(const QTreeWidgetItem& other) const
{
    const DirItem* that = other.type() == Type ? static_cast<const DirItem*>(&other) : nullptr;
    if (that == nullptr)
        return QTreeWidgetItem::operator<(other);
    const int byLetters = CompareNoCase(m_name, that->m_name);
    // Names that differ only in case fall back to byte order, so "A" (0x41) sorts before "a"
    // (0x61) and no two different names tie.
    return byLetters != 0 ? byLetters < 0 : m_name < that->m_name;
}
