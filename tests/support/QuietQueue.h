#pragma once
// A copy queue's listener that hears nothing and answers every question with the safe answer.

#include "core/transfer/CopyQueue.h"

struct QuietQueue final : CopyQueue::Listener {
    void ItemsChanged() override {}
    void QuestionWaiting() override {}
    void DirectoryMade(const CopyOrder&, const std::string&, const std::string&) override {}
    void FileListed(const CopyOrder&, const std::string&, const FileEntry&) override {}
    void FileGone(const CopyOrder&, const std::string&, const std::string&) override {}
    void Status(std::uint32_t, int, const std::string&) override {}
    ConflictAnswer ResolveConflict(const Conflict&) override { return {}; }
    bool Confirm(const std::string&) override { return false; }
    void Tell(const std::string&) override {}
};
