/*
 * A table model of a directory node's file entries, with name, size and modified columns. m_order
 * maps each view row to an index into node->entries, so sorting never moves the node's entries.
 * SetNode rebuilds that map and reapplies the last sort. Sort permutes the map and moves
 * persistent indexes with it. EntryAt resolves a row through the map for data and for the panes.
 */
#include "panes/FileListModel.h"

#include "core/listing/DirNode.h"
#include "panes/DisplayText.h"
#include "core/listing/SortKey.h"

#include <algorithm>
#include <numeric>
#include <optional>

void FileListModel::SetNode(const DirNode* node)
{
    beginResetModel();
    m_node = node;
    // This resets to the identity map before any sort: with three entries, m_order is 0, 1, 2.
    m_order.resize(node != nullptr ? node->entries.size() : 0);
    std::iota(m_order.begin(), m_order.end(), 0u);
    // Rows a copy or a delete left in the node's order take the list's order again.
    if (m_sortedBy) {
        // SortedRows reads rows through EntryAt and the identity map just built, so byKey already
        // holds entry indexes.
        const std::vector<std::uint32_t> byKey = SortedRows(*m_sortedBy, m_descending);
        for (std::size_t row = 0; row < byKey.size(); ++row)
            m_order[row] = byKey[row];
    }
    endResetModel();
}

std::vector<std::uint32_t> FileListModel::SortedRows(SortedBy sortedBy, bool descending) const
{
    const std::size_t n = m_order.size();
    std::vector<SortKey> keys(n);
    for (std::size_t row = 0; row < n; ++row) {
        const FileEntry* entry = EntryAt(static_cast<int>(row));
        keys[row] = entry != nullptr ? MakeSortKey(*entry, sortedBy) : SortKey{};
    }
    std::vector<std::uint32_t> byKey(n);  // new row -> old row
    std::iota(byKey.begin(), byKey.end(), 0u);
    // A tie on the sort key falls back to the name ignoring case, then to byte order; a row
    // without an entry ranks before any real entry.
    const auto compare = [this, &keys](std::uint32_t a, std::uint32_t b) {
        if (const int byKey = CompareKeys(keys[a].data(), keys[b].data()); byKey != 0)
            return byKey;
        const FileEntry* x = EntryAt(static_cast<int>(a));
        const FileEntry* y = EntryAt(static_cast<int>(b));
        if (x == nullptr || y == nullptr)
            return int(x != nullptr) - int(y != nullptr);
        const int byName = CompareNoCase(x->name, y->name);
        return byName != 0 ? byName : x->name.compare(y->name);
    };
    // Descending swaps the arguments rather than negating the result, so the comparison stays a
    // strict ordering and stable_sort keeps equal rows in their old order.
    std::stable_sort(byKey.begin(), byKey.end(), [&compare, descending](std::uint32_t a, std::uint32_t b) {
        return descending ? compare(b, a) < 0 : compare(a, b) < 0;
    });
    return byKey;
}

void FileListModel::Sort(SortedBy sortedBy, bool descending)
{
    m_sortedBy = sortedBy;
    m_descending = descending;
    const std::vector<std::uint32_t> byKey = SortedRows(sortedBy, descending);
    const std::size_t n = byKey.size();
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<std::uint32_t> order(n);
    std::vector<int> newRowOf(n);
    // byKey maps a new row to an old row, and newRowOf is its inverse: byKey 2,0,1 gives newRowOf
    // 1,2,0. The order is composed with m_order because byKey counts view rows, not entries.
    for (std::size_t row = 0; row < n; ++row) {
        order[row] = m_order[byKey[row]];
        newRowOf[byKey[row]] = static_cast<int>(row);
    }
    m_order = std::move(order);
    const QModelIndexList persistent = persistentIndexList();
    for (const QModelIndex& old : persistent)
        changePersistentIndex(old, index(newRowOf[static_cast<std::size_t>(old.row())], old.column()));
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Signals every column of the row so the whole line repaints.
void FileListModel::RowChanged(int row) { emit dataChanged(index(row, 0), index(row, ColumnCount - 1)); }

const FileEntry* FileListModel::EntryAt(int row) const
{
    if (m_node == nullptr || row < 0 || static_cast<std::size_t>(row) >= m_order.size())
        return nullptr;
    const std::size_t at = m_order[static_cast<std::size_t>(row)];
    // The node may have lost entries since the last fill; such rows show nothing.
    return at < m_node->entries.size() ? &m_node->entries[at] : nullptr;
}

int FileListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_order.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant FileListModel::data(const QModelIndex& index, int role) const
{
    const FileEntry* entry = EntryAt(index.row());
    if (entry == nullptr)
        return {};
    if (role == Qt::TextAlignmentRole)
        return index.column() == SizeColumn ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    if (role == Qt::ToolTipRole && index.column() == SizeColumn) {
        // The tooltip gives the exact byte count; an entry whose size is unknown gets none.
        return entry->size ? ExactBytesText(*entry->size) : QVariant();
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    switch (index.column()) {
    case NameColumn:
        return DisplayText(entry->name);
    case SizeColumn: {
        return entry->size ? SizeText(*entry->size) : QStringLiteral("???");
    }
    case ModifiedColumn:
        // An entry known only to the day shows the date alone; kNoTime shows an empty cell.
        return entry->time != FileEntry::kNoTime ? ShortDateTime(entry->time, entry->precision == TimePrecision::Day) : QString();
    default:
        return {};
    }
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NameColumn:
        return QStringLiteral("File Name");
    case SizeColumn:
        return QStringLiteral("File Size");
    case ModifiedColumn:
        return QStringLiteral("Modified");
    default:
        return {};
    }
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren | Qt::ItemIsDragEnabled;
    // Only the name cell can be edited; every cell can start a drag, and no cell has children.
    return index.column() == NameColumn ? flags | Qt::ItemIsEditable : flags;
}
