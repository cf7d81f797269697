// What the navigation tells the user when a step would overflow one of the
// browser's texts: the step is refused instead of cutting the text.
#pragma once

namespace mivo::texts {

inline constexpr char kTooLongCaption[] = "Path Too Long";
inline constexpr char kPathTooLongToOpen[] =
    "The Amiga path would become longer than 255 characters. The entry is not opened.";
inline constexpr char kPathTooLongToReceive[] =
    "The Amiga path would become longer than 255 characters. The file is not received.";
inline constexpr char kDestinationTooLong[] =
    "The Amiga name of this file would be longer than 255 characters. The file is not sent.";
inline constexpr char kEntryTooLong[] =
    "The selected entry is longer than 127 characters and cannot be used.";

}  // namespace mivo::texts
