// The current Amiga path and the text operations on it. The path uses the
// Amiga's two separators: ':' ends a volume or device name, '/' separates the
// directory levels below it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "names/amiga_names.h"

namespace mivo {

// Longest texts the browser keeps: the path and the send destination (256-byte
// buffers), and the text of a selected list entry (128 bytes).
inline constexpr size_t kRemotePathMax = kAmigaPathMax;
inline constexpr size_t kSendDestinationMax = kAmigaPathMax;
inline constexpr size_t kEntryTextMax = 127;

// The path, then '/' unless the path ends with ':', then the entry. An empty
// path has no last character and so gets the '/'.
std::string JoinPath(std::string_view path, std::string_view entry);

// Cuts the path at its last separator: after a ':' (which stays), before a '/'
// (which goes). False, and the path unchanged, when it has no separator.
bool CutToParent(std::string& path);

// Ends the text at its last space, looking back no further than the second
// character; unchanged without such a space. Removes the " [FILE]" of a file entry.
void CutAtLastSpace(std::string& text);

// Where a PC file goes on the Amiga: into the current path, or RAM: without one.
inline constexpr std::string_view kRamVolume = "RAM:";
std::string MakeSendDestination(std::string_view path, std::string_view fileName);

// The main window's title for the path.
std::string TitleText(std::string_view path);

}  // namespace mivo
