/*
 * Checks how CBrowserView::ItemPath turns a chain of tree items into a path: the labels below the
 * root are joined with "/" after a leading "/", and the root alone gives an empty string. A tree
 * whose title is not "Local Machine" and that has a non-null connection puts its remote root in
 * front. A remote root is ignored both for a local tree and for a remote one without a connection.
 * Chain builds the items from a "/"-separated string without reading the disk.
 */
#include "panes/CBrowserView.h"
#include "panes/DirItem.h"

#include <gtest/gtest.h>

namespace {

// ItemPath only asks whether a region has a connection; it never uses it.
RemoteConnection* SomeConnection()
{
    // A function-local static gives the same non-null address on every call.
    static char stand_in;
    return reinterpret_cast<RemoteConnection*>(&stand_in);
}

// Makes the items of a "/"-separated chain of labels below the root (without reading anything).
DirItem* Chain(CBrowserView& tree, const std::string& labels)
{
    DirItem* item = tree.rootItem();
    std::size_t at = 0;
    // Empty labels make no items and return the root. "a/b c/d" makes a, then "b c", then d, each
    // one under the one before.
    while (at < labels.size()) {
        const std::size_t slash = labels.find('/', at);
        const std::string label = labels.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        item = tree.InsertDirItem(item, label, false, false);
        at = slash == std::string::npos ? labels.size() : slash + 1;
    }
    return item;
}

} // namespace

TEST(ItemPath, JoinsLabelsBelowTheRoot)
{
    struct Case {
        const char* region;      // "local", "remote" (no connection) or "connected"
        const char* remoteRoot;
        const char* labels;      // below the root; empty = the root itself
        const char* path;
    };
    // Labels such as "C:" or "x:y" are ordinary names and get the same leading "/" as any other.
    const Case cases[] = {
        {"local", "", "", ""},
        {"local", "", "home/ann", "/home/ann"},
        {"local", "", "a", "/a"},
        {"local", "", "a/b c/d", "/a/b c/d"},
        {"local", "", "C:", "/C:"},
        {"local", "", "C:/dir/sub", "/C:/dir/sub"},
        {"local", "/pub", "usr", "/usr"},
        {"remote", "/pub", "a/b", "/a/b"},
        {"connected", "/pub", "", "/pub"},
        {"connected", "/pub", "a/b", "/pub/a/b"},
        {"connected", "/pub", "x", "/pub/x"},
        {"connected", "/pub", "x:y", "/pub/x:y"},
        {"connected", "", "x:y/z", "/x:y/z"},
        {"connected", "", "", ""},
        {"connected", "", "a/b", "/a/b"},
        {"connected", "", "x", "/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.region) + " root=" + c.remoteRoot + " labels=" + c.labels);
        CBrowserView tree;
        tree.setTitle(std::string(c.region) == "local" ? "Local Machine" : "Remote Host");
        tree.setRemoteRoot(c.remoteRoot);
        if (std::string(c.region) == "connected")
            tree.setConnection(SomeConnection());
        EXPECT_EQ(tree.ItemPath(Chain(tree, c.labels)), c.path);
    }
}

TEST(ItemPath, KeepsTheExactBytesOfNames)
{
    CBrowserView tree;
    tree.setTitle("Local Machine");
    // The labels hold a byte that is not text and a newline. ItemPath returns them byte for byte,
    // while the item's shown text differs.
    DirItem* item = Chain(tree, "bad\xff/new\nline");
    EXPECT_EQ(tree.ItemPath(item), "/bad\xff/new\nline");
    EXPECT_EQ(item->text(0), "new?line") << "shown with a stand-in for the newline";
}
