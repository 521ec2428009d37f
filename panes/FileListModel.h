#pragma once
// The rows of a file list: a view of one DirNode's entries in a row order of its own.
// It never copies the entries, so a directory of 100,000 files costs one index per row.
// Sizes show in the locale's units (exact bytes in the tooltip), times in its short format
// with the whole year; the entries' own texts stay as they are.

#include "core/listing/SortKey.h"

#include <QAbstractTableModel>
#include <cstdint>
#include <optional>
#include <vector>

class DirNode;
struct FileEntry;

class FileListModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn = 0, SizeColumn = 1, ModifiedColumn = 2, ColumnCount = 3 };

    using QAbstractTableModel::QAbstractTableModel;

    /// Shows node's entries in the order Sort last set (the node's own until then); nullptr
    /// shows nothing. The node must outlive the model's use of it or be replaced first.
    void SetNode(const DirNode* node);
    const DirNode* node() const { return m_node; }

    /// Orders the rows by the sort key of sortedBy (see SortKey.h), rows with equal keys by
    /// name; descending is the exact reverse. Selection and current row follow their rows, and
    /// every later SetNode keeps the order.
    void Sort(SortedBy sortedBy, bool descending = false);

    /// Tells the view that the entry of row has changed.
    void RowChanged(int row);

    /// The entry shown in row, or nullptr when the row no longer has one.
    const FileEntry* EntryAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const DirNode* m_node = nullptr;
    std::vector<std::uint32_t> m_order;  // row -> index into the node's entries
    std::optional<SortedBy> m_sortedBy;  // the order Sort set
    bool m_descending = false;

    /// The rows in the order asked for: new row -> current row.
    std::vector<std::uint32_t> SortedRows(SortedBy sortedBy, bool descending) const;
};
