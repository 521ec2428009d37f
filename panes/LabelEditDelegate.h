#pragma once
// In-place label editing where the view decides: the edited text goes to a handler, never
// straight into the model, so a label changes only when the machine has agreed.

#include <QStyledItemDelegate>
#include <functional>

class LabelEditDelegate final : public QStyledItemDelegate {
public:
    using Handler = std::function<void(const QModelIndex& index, const QString& text)>;
    LabelEditDelegate(Handler onCommit, QObject* parent) : QStyledItemDelegate(parent), m_onCommit(std::move(onCommit)) {}

    /// Called when an edit is confirmed (Enter or leaving the editor), also with the text
    /// unchanged; a cancelled edit (Escape) never gets here.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override;

private:
    Handler m_onCommit;
};

