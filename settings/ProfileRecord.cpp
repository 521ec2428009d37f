#include "settings/ProfileRecord.h"

#include "platform/archive/Archive.h"

void PROFILE::Serialize(ArchiveWriter& archive) const
{
    archive.WriteText(name);
    archive.WriteText(host);
    archive.WriteText(user);
    archive.WriteText(password);
    archive.WriteU32(static_cast<std::uint32_t>(savePassword));
    archive.WriteU32(static_cast<std::uint32_t>(anonymous));
    archive.WriteText(reserved);
    archive.WriteText(rootDir);
    archive.WriteU16(port);
    archive.WriteU32(static_cast<std::uint32_t>(useDefaultPort));
    archive.WriteU32(static_cast<std::uint32_t>(passive));
}

void PROFILE::Serialize(ArchiveReader& archive)
{
    name = archive.ReadText();
    host = archive.ReadText();
    user = archive.ReadText();
    password = archive.ReadText();
    savePassword = static_cast<std::int32_t>(archive.ReadU32());
    anonymous = static_cast<std::int32_t>(archive.ReadU32());
    reserved = archive.ReadText();
    rootDir = archive.ReadText();
    port = archive.ReadU16();
    useDefaultPort = static_cast<std::int32_t>(archive.ReadU32());
    passive = static_cast<std::int32_t>(archive.ReadU32());
}
