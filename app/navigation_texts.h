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

// Receive... with nothing it can receive selected. {}: the selected row's name.
inline constexpr char kReceiveCaption[] = "Receive";
inline constexpr char kNothingSelected[] =
    "Select a file in the list first: Receive... saves the selected Amiga file on the PC.";
inline constexpr char kFolderNotFile[] =
    "{} is a folder. Double-click it (or press Enter) to open it, then select a file in it.";
inline constexpr char kVolumeNotFile[] =
    "{} is a volume. Double-click it (or press Enter) to open it, then select a file in it.";
inline constexpr char kNoListingShown[] =
    "The list shows no Amiga folder now. Update lists the folder again, Drive the volumes; then "
    "select a file.";

// The row of a listing that the Amiga refused. {}: the path.
inline constexpr char kListingRefusedRow[] =
    "The Amiga refused to list {}: it is not a folder, or it is gone. Parent goes back.";
inline constexpr char kVolumesRefusedRow[] = "The Amiga refused to list its volumes.";

// Below the entries of a listing that the user stopped (Escape, Stop).
inline constexpr char kListingStoppedRow[] =
    "Listing stopped: not every entry is shown. Update (F5) lists the folder again.";

// "Listing from Memory" with no listing of the path shown held.
inline constexpr char kListingAgainCaption[] = "Listing from Memory";
inline constexpr char kNoListingHeld[] =
    "No listing of this folder is held in memory. Update (F5) lists it from the Amiga.";

}  // namespace mivo::texts
