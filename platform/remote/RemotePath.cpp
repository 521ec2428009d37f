#include "platform/remote/RemotePath.h"

RemotePath::RemotePath(std::string_view text)
{
    for (const char c : text) {
        if (c != '/' || m_text.empty() || m_text.back() != '/')
            m_text += c;
    }
    while (m_text.size() > 1 && m_text.back() == '/')
        m_text.pop_back();
    if (m_text.empty())
        m_text = "/";
}

RemotePath RemotePath::Parent() const
{
    const std::size_t slash = m_text.rfind('/');
    if (slash == std::string::npos)
        return RemotePath(".");
    return RemotePath(std::string_view(m_text).substr(0, slash == 0 ? 1 : slash));
}

std::string RemotePath::Name() const
{
    const std::size_t slash = m_text.rfind('/');
    return slash == std::string::npos ? m_text : m_text.substr(slash + 1);
}

RemotePath RemotePath::Child(std::string_view name) const
{
    RemotePath child;
    child.m_text = m_text == "." ? std::string() : IsRoot() ? m_text : m_text + '/';
    child.m_text += name;
    return child;
}
