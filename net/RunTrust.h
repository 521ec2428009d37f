#pragma once
// What the user settled during this run of the program, so that a reconnect or a second
// connection to the host does not ask again: certificates and host keys trusted once, the
// passphrases of key files typed. One per program, owned by the application with the regions'
// links, and used on the window's thread, where the questions are asked.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>

struct RunTrust {
    std::set<std::tuple<std::string, std::uint16_t, std::string>> certificates;  ///< host, port, SHA-256
    std::set<std::pair<std::string, std::string>> hostKeys;                     ///< host, SHA-256
    std::map<std::string, std::string> passphrases;                             ///< by key file
};
