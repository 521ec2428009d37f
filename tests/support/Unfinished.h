#pragma once
// A file as an unfinished copy of the program's own leaves it: its bytes and its mark.

#include "platform/fs/LocalFile.h"

#include "TempTree.h"

inline void LeaveUnfinished(const TempTree& tree, const std::string& relative, const std::string& content)
{
    tree.File(relative, content);
    ASSERT_TRUE(LocalFile::Continue(tree.path(relative), content.size())->MarkUnfinished());
}
