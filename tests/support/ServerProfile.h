#pragma once
// A host profile for a test server: its port, its user and password (saved), passive mode.

#include "core/settings/ProfileRecord.h"

#include "FtpServerProcess.h"

#include <memory>
#include <string>

inline std::unique_ptr<PROFILE> ProfileFor(const std::string& name, const FtpServerProcess& server)
{
    auto profile = std::make_unique<PROFILE>();
    profile->name = name;
    profile->host = "127.0.0.1";
    profile->user = FtpServerProcess::kUser;
    profile->password = FtpServerProcess::kPassword;
    profile->savePassword = 1;
    profile->port = server.port();
    profile->passive = 1;
    return profile;
}
