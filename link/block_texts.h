// The rows that the block transfers and their jobs show, verbatim, in one place.
// Each "{}" takes a number or a path (fmt::format).
#pragma once

namespace mivo::texts {

// Receiving (blocks from the Amiga).
inline constexpr char kReceived[] = "{} octets recu sur {}";
inline constexpr char kOverrun[] = "OVERRUN";
inline constexpr char kReceiveDone[] = "DONE: {} octets recu sur {}";
inline constexpr char kReceiveCancel[] = "CANCEL: {} octets recu sur {}";
inline constexpr char kErrorSum[] = "Error Sum:{} \n";  // diagnostic, not for the user

// Sending (blocks to the Amiga).
inline constexpr char kSent[] = "{} octets envoyes sur {}";
inline constexpr char kTracks[] = "{} track sur 80 restants.";
inline constexpr char kSendDone[] = "{} octets envoyees sur {}";
inline constexpr char kDiskDone[] = "Disquette cree ! Retirer la du lecteur";
inline constexpr char kSendAbort[] = "ABORT: {} octets envoyes sur {}";

// Job titles, row 0.
inline constexpr char kTitleRom[] = "Reception de la ROM";
inline constexpr char kTitleDiskReceive[] = "Reception d'une disquette en DF0:";
inline constexpr char kTitleDiskSend[] = "Envoie d'un ADF Creation de la disquette en DF0:";
inline constexpr char kTitleFileSend[] = "Envoie du fichier: {} dans {}";
inline constexpr char kTitleFileReceive[] = "Reception du fichier: {}";

// Failures that end a transfer instead of leaving it waiting or calling it done.
inline constexpr char kReceiveStalled[] =
    "FAILED: the Amiga stopped answering; {} of {} bytes received";
inline constexpr char kSendStalled[] = "FAILED: the Amiga stopped answering; {} of {} bytes sent";
// Below the last progress line, which stays: four bytes came where "OKOK" or
// "NONO" belonged.
inline constexpr char kOutOfTurn[] =
    "FAILED: the Amiga answered out of turn (a garbled answer, or the companion has left the "
    "exchange)";
inline constexpr char kErrorLimit[] = "FAILED: too many bad blocks; {} of {} bytes received";
inline constexpr char kSendErrorLimit[] =
    "FAILED: the Amiga refused the same block {} times; {} of {} bytes sent";
inline constexpr char kWriteFailed[] =
    "FAILED: cannot write the local file; {} of {} bytes received";
inline constexpr char kFileEndedEarly[] = "FAILED: the local file ended early; {} of {} bytes sent";
// A path the companion's buffer cannot hold: refused before the command word.
inline constexpr char kAmigaPathTooLongRow[] =
    "FAILED: the Amiga path is longer than 255 characters; nothing was sent";
inline constexpr char kFileTooLarge[] =
    "FAILED: the file is 4 GiB or larger, more than the Amiga link can carry";
inline constexpr char kAdfTooShort[] = "FAILED: the ADF image has {} bytes; a floppy needs 901120";
// The port told the link that the line is gone (an adapter pulled out, an
// emulator's connection closed): the transfer ends at once, not at the stall.
inline constexpr char kLineGone[] = "the serial line went away";
inline constexpr char kReceiveLineGone[] =
    "FAILED: the serial line went away; {} of {} bytes received";
inline constexpr char kSendLineGone[] = "FAILED: the serial line went away; {} of {} bytes sent";
inline constexpr char kPartKept[] = "The bytes received so far are in {}";
inline constexpr char kPartKeptAfterCheck[] =
    "Every byte came but did not pass the check: they are in {}, not in {}";
inline constexpr char kWrittenInPlace[] =
    "{} has {} names (hard links): the bytes were written into it in place, so every name shows "
    "them";
inline constexpr char kLinkBroken[] =
    "{} had {} names (hard links), and the disk had no room to write the bytes into it: {} is now "
    "a file of its own with them, and its other names keep the old bytes";
inline constexpr char kPartInTheWay[] =
    "{} was there already and is left alone; the bytes came in through {}";

}  // namespace mivo::texts
