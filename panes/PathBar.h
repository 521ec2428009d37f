#pragma once
// The line above a region's tree: it shows the path of the selected directory, and a path typed
// into it and confirmed with Enter is opened in the tree. On the local machine it completes
// directory names as they are typed.

#include <QLineEdit>
#include <QPointer>
#include <memory>

class CBrowserView;
class QAbstractItemModel;
class QCompleter;

class PathBar final : public QLineEdit {
    Q_OBJECT
public:
    /// folders: the local file system's directories, offered as completions while tree shows
    /// the local machine.
    PathBar(CBrowserView* tree, QAbstractItemModel* folders, QWidget* parent = nullptr);
    ~PathBar() override;

    /// Shows where the tree is, unless the user is typing; disabled while there is nothing to
    /// browse.
    void ShowPlace();

signals:
    /// A typed path was opened in the tree.
    void opened();

private:
    void OpenTyped();

    QPointer<CBrowserView> m_tree;
    std::unique_ptr<QCompleter> m_completer;  // not a child: the line edit would delete it when it is taken away
};
