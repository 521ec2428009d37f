#pragma once
// An item of a region's directory tree: a directory (or the root) with the listing it owns,
// or the "dummy" placeholder that gives an unread directory its expand button.

#include "core/listing/DirNode.h"

#include <QTreeWidgetItem>
#include <memory>
#include <string>

class DirItem final : public QTreeWidgetItem {
public:
    static constexpr int Type = QTreeWidgetItem::UserType + 1;

    /// node may be empty (the placeholder). The label shows name; name keeps the exact
    /// bytes, which paths are built from.
    DirItem(std::string name, std::unique_ptr<DirNode> node);

    /// Every item of a CBrowserView is a DirItem; anything else gives nullptr.
    static DirItem* From(QTreeWidgetItem* item);

    DirItem* parentItem() const { return From(parent()); }
    DirItem* childItem(int index) const { return From(child(index)); }

    const std::string& name() const { return m_name; }
    void setName(std::string name);
    /// Shows label without changing name; for the root, whose label is not a path part.
    void setLabel(const QString& label);

    /// A symbolic link to a directory: browsed like the directory it leads to, but deleted as
    /// the link alone, and never walked into when a whole tree is deleted.
    bool isLink() const { return m_isLink; }
    void setLink(bool link) { m_isLink = link; }

    DirNode* node() const { return m_node.get(); }
    void freeNode() { m_node.reset(); }

    /// Children sort by name, letters compared without regard to case.
    bool operator<(const QTreeWidgetItem& other) const override;

private:
    std::string m_name;
    std::unique_ptr<DirNode> m_node;
    bool m_isLink = false;
};
