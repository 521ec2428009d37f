/*
 * Checks that RemotePath reduces a text path to one form, collapsing repeated slashes, dropping a
 * trailing one and reading an empty text as the root, and that Parent, Name and Child agree on
 * that form.
 */
#include "platform/remote/RemotePath.h"

#include <gtest/gtest.h>

TEST(RemotePath, OneFormOneRootOneParent)
{
    struct Case {
        const char* text;
        const char* path;
        const char* parent;
        const char* name;
    };
    const Case cases[] = {
        {"/", "/", "/", ""},
        {"", "/", "/", ""},  // the root as the window writes it
        {"//", "/", "/", ""},
        {"/top", "/top", "/", "top"},
        {"/top/", "/top", "/", "top"},
        {"/a//b///", "/a/b", "/a", "b"},
        {"/a/b\\c.txt", "/a/b\\c.txt", "/a", "b\\c.txt"},  // a backslash is part of a name here
        {"rel/x", "rel/x", "rel", "x"},
        {"bare", "bare", ".", "bare"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const RemotePath path(c.text);
        EXPECT_EQ(path.str(), c.path);
        EXPECT_EQ(path.Parent().str(), c.parent);
        EXPECT_EQ(path.Name(), c.name);
        // The root has an empty name, so the round trip is only checked for named paths.
        if (*c.name != '\0')
            EXPECT_EQ(path.Parent().Child(path.Name()).str(), path.str()) << "parent and name give the path back";
    }
    EXPECT_EQ(RemotePath("/").Child("a").str(), "/a");
    EXPECT_EQ(RemotePath("").Child("a").str(), "/a");
    EXPECT_EQ(RemotePath("/x/").Child("a b").str(), "/x/a b");
    // Equality compares the reduced form, so two spellings of one path compare equal.
    EXPECT_TRUE(RemotePath("/a/") == RemotePath("//a"));
}
