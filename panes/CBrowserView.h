#pragma once
// The directory tree on the left of a region. It holds the region's state (which machine it
// browses, the connection bound to it) and owns the listing of every directory item, read
// lazily the first time the item is expanded or selected and kept until refreshed.

#include <QIcon>
#include <QPointer>
#include <QTreeWidget>
#include <functional>
#include <string>
#include <vector>

class DirItem;
class FileView;
struct DirectoryListing;
struct FoundFile;
class RemoteConnection;
struct DragState;

class CBrowserView final : public QTreeWidget {
    Q_OBJECT
public:
    explicit CBrowserView(QWidget* parent = nullptr);
    ~CBrowserView() override;

    // Region state.
    /// "Local Machine" or "Remote Host"; exactly "Local Machine" means the local machine.
    const QString& title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    bool IsLocal() const;
    int regionIndex() const { return m_regionIndex; }
    void setRegionIndex(int index) { m_regionIndex = index; }
    /// The region's FTP connection, not owned; nullptr for the local machine and for a
    /// remote region that is not connected.
    RemoteConnection* connection() const { return m_connection; }
    void setConnection(RemoteConnection* connection) { m_connection = connection; }
    /// How the region opens its connection again once it was lost: the new connection, or
    /// nullptr (the user told why). None: a lost connection stays lost.
    void setReconnect(std::function<RemoteConnection*()> reconnect) { m_reconnect = std::move(reconnect); }
    /// Run while a long local listing is read, to let the window work; its false gives the
    /// listing up. (A remote listing uses its connection's wait hook.)
    void setBreather(std::function<bool()> breathe) { m_breathe = std::move(breathe); }
    /// The region's connection, opened again first when it was lost; nullptr when it could
    /// not be (or the region is local or never connected).
    RemoteConnection* LiveConnection();
    /// True when the region's machine can be reached now: the local one, or a server whose
    /// connection is open, opened again first when it was lost.
    bool ReachMachine();
    FileView* listView() const;
    void setListView(FileView* list);
    /// Set by the first BuildRoot; commands that need a built tree check it.
    bool populated() const { return m_populated; }
    /// The profile the region's connection was made with; empty for the local machine and a
    /// region without a connection.
    const std::string& profileName() const { return m_profileName; }
    void setProfileName(std::string name) { m_profileName = std::move(name); }
    /// What the region shows, in a word: "Local Machine", its profile's name, or "Remote Host".
    QString Describe() const;
    /// The path of the selected directory as the path bar shows it ("/" for the top), empty
    /// while the region has nothing to browse.
    std::string SelectedPath() const;
    /// Opens the directory at path (absolute; "~" is the home directory on the local machine):
    /// reads and expands each level on the way down and selects the last. A level that cannot
    /// be read or does not exist stops the way there; the user is told why unless quiet, and
    /// a quiet way stops at the deepest directory it reached (selected). True when the whole
    /// path was opened.
    bool OpenPath(const std::string& path, bool quiet = false);
    /// Prefixed to every remote path while the region has a connection.
    const std::string& remoteRoot() const { return m_remoteRoot; }
    void setRemoteRoot(std::string root) { m_remoteRoot = std::move(root); }
    DirItem* rootItem() const { return m_rootItem; }
    /// The selected item, or nullptr.
    DirItem* SelectedItem() const;
    /// Says why path of this region may not be deleted or renamed now (a copy reads or writes
    /// it), or nothing when it may.
    void setInUse(std::function<std::string(const std::string& path)> inUse) { m_inUse = std::move(inUse); }
    /// The reason InUse gives for path; empty when none stands in the way. A reason is told
    /// to the user when tell.
    std::string InUse(const std::string& path, bool tell) const;
    /// The one drag record of the program, shared by the four panes.
    void setDragState(DragState* drag) { m_drag = drag; }

    /// Clears the tree and rebuilds its root for the region's title, binding connection.
    /// The local root stands for "/" and is read at once; a remote region without a
    /// connection shows only its root and reads nothing. A remote root shows rootListing
    /// when given (read just now), else is read.
    void BuildRoot(RemoteConnection* connection, DirectoryListing* rootListing = nullptr);

    /// Reads item's directory unless it has been read; with force, reads it again together
    /// with every directory below it. When it cannot be read, item keeps what it had, is left
    /// unread (so that it is read again next time), and the user is told why unless quiet.
    void ListNode(DirItem* item, bool force, bool quiet = false);

    /// Reads the directory at path into item: its files into the item's node, its
    /// sub-directories as child items (with placeholders unless recursive, in which case
    /// each is read at once). False when the directory cannot be read: item keeps its
    /// children.
    bool ListDirectory(DirItem* item, const std::string& path, RemoteConnection* connection, bool recursive);
    /// Reads item's files again from its machine, leaving its sub-directories as they are;
    /// false (the files kept) when the directory cannot be read.
    bool RereadFiles(DirItem* item);

    /// The path of item on its machine: labels below the root joined with "/", a "/" in
    /// front (a name such as "C:" is a name like any other), and remoteRoot in front when
    /// connected.
    /// The root's own path is empty (remoteRoot when connected).
    std::string ItemPath(const DirItem* item) const;

    /// Inserts a directory item under parent among its sorted siblings.
    DirItem* InsertDirItem(DirItem* parent, const std::string& label, bool pendingCreate, bool withPlaceholder);
    void DeleteChildren(DirItem* item);
    void DeleteItem(DirItem* item);
    /// Frees item's listing (and those below it with recurse); the file list lets go of a
    /// listing it shows first.
    void FreeNodeData(DirItem* item, bool recurse);

    // Commands.
    void RefreshFolder();
    void RefreshAll();
    void ExpandAllSubDirs();
    /// Adds a "New Folder" item under the selected directory and starts editing its label;
    /// the directory is made when the edit is confirmed.
    void NewFolder();
    /// Starts editing the selected item's label, if it may be renamed.
    void StartRename();
    /// Asks, then deletes the selected directory with everything below it as it is now (see
    /// DeleteTree); what could not be deleted is listed with its reason, and the tree shows
    /// what is left. A link to a directory is removed as a link: nothing behind it is touched.
    void DeleteDirectory();

    /// The root, and the drives or top-level entries of the local machine, keep their labels.
    bool CanEditLabel(const DirItem* item) const;
    /// A confirmed label edit: makes the pending directory or renames it on the machine, and
    /// only then changes the label.
    void EndLabelEdit(DirItem* item, const QString& text);

signals:
    void contextMenuRequested(const QPoint& globalPos);
    /// A drag that started here was dropped for copying; the drag state says what and where.
    void copyRequested();
    /// A directory was read, but lines of the server's listing named nothing readable: text
    /// says how many and where, for the status bar.
    void listingIncomplete(const QString& text);

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void startDrag(Qt::DropActions actions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    /// Says so (listingIncomplete) when lines of path's listing could not be read.
    void TellIncomplete(const DirectoryListing& listing, const std::string& path);
    DirItem* NewDirItem(const std::string& label, bool pendingCreate, bool withPlaceholder) const;
    /// The item of a listed directory: read at once unless readLater (then it waits with a
    /// placeholder, or with none when it is known to hold no directory).
    DirItem* ItemFor(const FoundFile& directory, bool readLater) const;
    /// Puts listing into item: its files, and its sub-directories as children (each with a
    /// placeholder unless recursive, which reads each at once).
    void Fill(DirItem* item, DirectoryListing listing, const std::string& path, RemoteConnection* connection, bool recursive);
    DirItem* NewPlaceholder() const;
    void InsertRoot(const QString& label, bool withPlaceholder);
    void ClearTree();
    /// The selected item when it carries a listing (not the placeholder), else nullptr.
    DirItem* SelectedDirectory() const;
    void ShowDirectory();
    void ShowInList(DirItem* item);
    void Highlight(QTreeWidgetItem* item);

    /// The child directory of parent called name, read again once when it is not there.
    DirItem* ChildDirectory(DirItem* parent, const std::string& name);

    QString m_title;
    std::string m_profileName;
    int m_regionIndex = 0;
    RemoteConnection* m_connection = nullptr;
    QPointer<FileView> m_listView;
    bool m_populated = false;
    std::string m_remoteRoot;
    std::function<std::string(const std::string&)> m_inUse;
    DirItem* m_rootItem = nullptr;
    QIcon m_folderIcon;  // closed folder; open when selected
    DragState* m_drag = nullptr;
    QPersistentModelIndex m_highlighted;  // the drop target under the pointer
    std::string m_listError;              // why the last listing failed
    std::function<RemoteConnection*()> m_reconnect;
    std::function<bool()> m_breathe;
};

/// The background of the directory a drop would land on: between the list's base and its
/// highlight colour, so that the palette's text stays readable on it, light or dark.
QColor DropHighlight(const QPalette& palette);
