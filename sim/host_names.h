// Names between the simulated Amiga and the host folders it serves. An Amiga
// name is Latin-1 bytes. Windows names files in UTF-16, so there each byte is
// the character of its code (0xE9 is "é") and a host name with a character
// beyond Latin-1 has no Amiga name; elsewhere the host takes the bytes as
// they are. The folders and images of the configuration are UTF-8.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace mivo::sim {

std::filesystem::path HostName(const std::string& amigaName);
std::optional<std::string> AmigaName(const std::filesystem::path& hostName);

// A folder or image of the configuration, UTF-8.
std::filesystem::path ConfigPath(const std::string& utf8);

}  // namespace mivo::sim
