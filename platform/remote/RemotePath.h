#pragma once
// A path on a server or on this machine in one form, with one rule for the root, joining and
// the parent: "/"-separated, no repeated or trailing "/", the root "/" (which the window also
// writes as ""). A relative path stays relative; its top's parent is ".".

#include <string>
#include <string_view>

class RemotePath {
public:
    RemotePath() : m_text("/") {}
    RemotePath(std::string_view text);
    RemotePath(const std::string& text) : RemotePath(std::string_view(text)) {}
    RemotePath(const char* text) : RemotePath(std::string_view(text)) {}

    const std::string& str() const { return m_text; }
    bool IsRoot() const { return m_text == "/"; }
    /// The directory that holds this entry; the root's is the root.
    RemotePath Parent() const;
    /// The last name; empty for the root.
    std::string Name() const;
    /// The entry name inside this directory ("." + "a" is "a").
    RemotePath Child(std::string_view name) const;

    friend bool operator==(const RemotePath&, const RemotePath&) = default;

private:
    std::string m_text;
};
