#pragma once
// The Internet session every FTP connection of the program is opened through. It turns the
// session's progress notifications into readable lines of the status log and the status bar.

#include "platform/remote/RemoteSession.h"

#include <QString>

class CStatusSession final : public RemoteSession {
public:
    /// Context values: 10 + region for a region's session, 13 for a copy within one host, 20 +
    /// its number for a copy's own login beside the region's.
    static constexpr std::uint32_t kRegionContext = 10;
    static constexpr std::uint32_t kSameHostContext = 13;
    static constexpr std::uint32_t kCopyLaneContext = 20;

    /// The time limits every new session starts with.
    static RemoteTimeouts defaultTimeouts;

    explicit CStatusSession(std::uint32_t context);

    /// Switches the status notifications on: from now on they reach OnStatusCallback.
    void EnableStatusCallback();

    /// Writes the information of name and address events, then the event's text, to the log,
    /// and shows the text in the status bar.
    static void OnStatusCallback(std::uint32_t context, int code, const std::string& info);

    /// The readable text of a status code; empty for a code it does not know.
    static QString StatusText(int code);
};
