#pragma once
// A stranger on the same machine: connects to a client's data port from another loopback
// address, and finds the ports this process listens on.

#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <dirent.h>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

// Connects to the client's data port from another loopback address, as a stranger on the same
// network would; what it reads back is returned.
inline std::string KnockFromAnotherAddress(std::uint16_t port, const std::string& send)
{
    Poco::Net::StreamSocket stranger;
    stranger.impl()->bind(Poco::Net::SocketAddress("127.0.0.7", 0), false);
    stranger.connect(Poco::Net::SocketAddress("127.0.0.1", port), Poco::Timespan(2, 0));
    stranger.setReceiveTimeout(Poco::Timespan(2, 0));
    if (!send.empty())
        stranger.sendBytes(send.data(), static_cast<int>(send.size()));
    std::string got;
    char chunk[256];
    try {
        while (const int n = stranger.receiveBytes(chunk, sizeof chunk))
            got.append(chunk, static_cast<std::size_t>(n));
    } catch (const Poco::Exception&) {
    }
    return got;
}

/// The loopback ports that sockets of this process are listening on.
inline std::set<std::uint16_t> OwnListeningPorts()
{
    std::set<std::string> inodes;
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(fds)) {
            char target[64] = {};
            const std::string link = std::string("/proc/self/fd/") + entry->d_name;
            const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
            const std::string text(target, n > 0 ? static_cast<std::size_t>(n) : 0);
            if (text.rfind("socket:[", 0) == 0)
                inodes.insert(text.substr(8, text.size() - 9));
        }
        ::closedir(fds);
    }
    std::set<std::uint16_t> ports;
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        if (state == "0A" && local.rfind("0100007F:", 0) == 0 && inodes.count(inode) != 0)
            ports.insert(static_cast<std::uint16_t>(std::stoul(local.substr(9), nullptr, 16)));
    }
    return ports;
}
