#include "panes/LabelEditDelegate.h"

#include <QLineEdit>
#include <QTimer>

void LabelEditDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const
{
    const auto* line = qobject_cast<QLineEdit*>(editor);
    if (line == nullptr || !m_onCommit)
        return;
    // The editor closes first; what the handler does (messages, deleting the item) comes after.
    const QPersistentModelIndex where(index);
    const QString text = line->text();
    QTimer::singleShot(0, const_cast<LabelEditDelegate*>(this), [handler = m_onCommit, where, text] {
        if (where.isValid())
            handler(where, text);
    });
}

