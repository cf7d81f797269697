// The rows that the block transfers and their jobs show, verbatim, in one place.
// "%d" stands for a decimal number, "%s" for a path; FormatRow fills them in.
#pragma once

namespace mivo::texts {

// Receiving (blocks from the Amiga).
inline constexpr char kReceived[] = "%d octets recu sur %d";
inline constexpr char kOverrun[] = "OVERRUN";
inline constexpr char kReceiveDone[] = "DONE: %d octets recu sur %d";
inline constexpr char kReceiveCancel[] = "CANCEL: %d octets recu sur %d";
inline constexpr char kErrorSum[] = "Error Sum:%d \n";  // diagnostic, not for the user

// Sending (blocks to the Amiga).
inline constexpr char kSent[] = "%d octets envoyes sur %d";
inline constexpr char kTracks[] = "%d track sur 80 restants.";
inline constexpr char kSendDone[] = "%d octets envoyees sur %d";
inline constexpr char kDiskDone[] = "Disquette cree ! Retirer la du lecteur";
inline constexpr char kSendAbort[] = "ABORT: %d octets envoyes sur %d";

// Job titles, row 0.
inline constexpr char kTitleRom[] = "Reception de la ROM";
inline constexpr char kTitleDiskReceive[] = "Reception d'une disquette en DF0:";
inline constexpr char kTitleDiskSend[] = "Envoie d'un ADF Creation de la disquette en DF0:";
inline constexpr char kTitleFileSend[] = "Envoie du fichier: %s dans %s";
inline constexpr char kTitleFileReceive[] = "Reception du fichier: %s";

// Failures that end a transfer instead of leaving it waiting or calling it done.
inline constexpr char kReceiveStalled[] =
    "FAILED: the Amiga stopped answering; %d of %d bytes received";
inline constexpr char kSendStalled[] = "FAILED: the Amiga stopped answering; %d of %d bytes sent";
inline constexpr char kErrorLimit[] = "FAILED: too many bad blocks; %d of %d bytes received";
inline constexpr char kSendErrorLimit[] =
    "FAILED: the Amiga refused the same block %d times; %d of %d bytes sent";
inline constexpr char kWriteFailed[] =
    "FAILED: cannot write the local file; %d of %d bytes received";
inline constexpr char kFileEndedEarly[] = "FAILED: the local file ended early; %d of %d bytes sent";
inline constexpr char kFileTooLarge[] =
    "FAILED: the file is 4 GiB or larger, more than the Amiga link can carry";
inline constexpr char kAdfTooShort[] = "FAILED: the ADF image has %d bytes; a floppy needs 901120";
// The port told the link that the line is gone (an adapter pulled out, an
// emulator's connection closed): the transfer ends at once, not at the stall.
inline constexpr char kLineGone[] = "the serial line went away";
inline constexpr char kReceiveLineGone[] =
    "FAILED: the serial line went away; %d of %d bytes received";
inline constexpr char kSendLineGone[] = "FAILED: the serial line went away; %d of %d bytes sent";
inline constexpr char kPartKept[] = "The bytes received so far are in %s";
inline constexpr char kWrittenInPlace[] =
    "%s has %d names (hard links): the bytes were written into it in place, so every name shows "
    "them";

}  // namespace mivo::texts
