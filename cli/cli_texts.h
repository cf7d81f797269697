// What the mivo command prints besides the texts of the link.
#pragma once

namespace mivo::cli::texts {

inline constexpr char kContReceived[] = "CONT received";
inline constexpr char kFindRateHelp[] =
    "when the Amiga does not answer, look for it at the other rates it can be moved to (9600 to "
    "31200 baud)";
// Both {} take the same rate, and fmt fills them in order, so it has to be passed twice: 19200 and
// 19200. kNowAtRate needs the same.
inline constexpr char kRateAnswers[] =
    "The Amiga answers at {} baud: give --baud {} to the mivo commands that follow";
inline constexpr char kNoRateAnswers[] = "The Amiga answered at none of {} baud";
// Ends in a blank because the reason follows directly, as in InfoCommand::Run.
inline constexpr char kCannotOpenLocal[] = "cannot open ";
// CheckExitCode prints this for a cancelled second reading, together with exit code 5.
inline constexpr char kCancelled[] = "cancelled";
// The last line of a command that a stop request ended: "mivo: Ctrl-C: the listing was stopped".
inline constexpr char kStopInterrupt[] = "Ctrl-C";
inline constexpr char kStopTerminate[] = "SIGTERM";
inline constexpr char kStopHangUp[] = "the terminal went away";
// PrintedRows raises this reason when a row can no longer be written, for instance after the
// reader of a pipe has ended.
inline constexpr char kStopOutputClosed[] = "the output was closed";
// For commands without a StoppedText of their own: Command::StoppedText puts Name() into the {},
// so a stopped `mivo companion --send` ends with "mivo companion was stopped".
inline constexpr char kStoppedCommand[] = "mivo {} was stopped";
inline constexpr char kStoppedTransfer[] = "the transfer was cancelled";
inline constexpr char kStoppedListing[] = "the listing was stopped";
inline constexpr char kStoppedProbe[] = "the probe was stopped";
inline constexpr char kStoppedBeforeRateChange[] = "nothing was changed: both ends stay at {} baud";
inline constexpr char kStoppedAfterRateChange[] =
    "the rate change was finished first: both ends are at {} baud";
// The order of the two rates matters: first the one the PC went back to, then the one that was not
// confirmed. With 9600 and 19200 swapped, the user would give the wrong --baud next.
inline constexpr char kStoppedRateChangeUndone[] =
    "the rate change failed and was undone: the PC is back at {} baud (the Amiga did not "
    "confirm {} baud)";
inline constexpr char kTransferFailed[] = "the transfer failed";
inline constexpr char kTransferRefused[] = "the Amiga refused the transfer";
inline constexpr char kInsertEmptyDisk[] = "Please insert a empty DISK into DF0:";
inline constexpr char kSendAdfCaption[] = "Send ADF";
// The capital N is the usual sign that an empty answer means no, so whatever reads the answer has
// to agree with it.
inline constexpr char kYesNo[] = " [y/N] ";
inline constexpr char kNoTerminalForQuestion[] =
    "write-disk writes over the floppy in DF0:; without a terminal to ask, give --yes";
inline constexpr char kNothingWritten[] = "nothing written";
inline constexpr char kDamagedImageRefused[] =
    "the image failed its own check: nothing written (--force writes it anyway)";
// CLI11 takes a non-empty string from a validator as the error. This text must therefore never
// become empty, or LocalFileName would accept an empty name; the same holds for kEmptyAmigaName in
// AmigaName.
inline constexpr char kEmptyLocalName[] = "the name is empty: give the name of a local file";
// {}: the local file whose name has no Amiga form, then why.
inline constexpr char kCannotSendName[] = "cannot send {}: {}";
inline constexpr char kEmptyAmigaName[] =
    "the name is empty: give an Amiga name, such as RAM: or DH0:Work/notes.txt";

// The listings, the negotiation and the raw streams.
inline constexpr char kListingRefused[] = "the Amiga refused the listing";
// The three limits are plain text here, so they have to change together with the limits they
// describe. RunListing prints this after the rows and still exits with 1.
inline constexpr char kListingDidNotEnd[] =
    "the listing did not end: the Amiga sent more than 1 MiB, 50000 entries or 2 minutes of "
    "answer; the entries up to there are listed";
inline constexpr char kNoAmigaDirectory[] =
    "name an Amiga directory, such as DH0: or DH0:Work ('mivo volumes' lists the volumes)";
inline constexpr char kNowAtRate[] =
    "the Amiga now runs at {} baud: give --baud {} to the mivo commands that follow";
inline constexpr char kNothingReceived[] = "nothing was received";

// The checks of a copy.
inline constexpr char kVerifyHelp[] =
    "after the transfer, read the same bytes from the Amiga once more and compare them with the "
    "local file; exit 1 when they differ (a received file then stays in FILE.part). Without "
    "it this is done only after blocks had to be sent again";
// A flag of its own because there are three cases: --verify, --no-verify, and neither, which
// leaves the second reading to resent blocks.
inline constexpr char kNoVerifyHelp[] =
    "never read the copy back, also not after blocks had to be sent again";
// For a second reading that ran to its end; one that broke off gets kVerifyIncomplete. Both exit
// with 1.
inline constexpr char kVerifyDiffers[] =
    "the bytes read again from the Amiga differ from the local file";
inline constexpr char kVerifyIncomplete[] = "the second reading from the Amiga did not complete";
// Printed after the second reading matched, so it speaks of the image itself and not of the copy.
inline constexpr char kImageDamaged[] = "the image failed its own check";
// mivo ports, and what --port takes.
#ifdef _WIN32
inline constexpr char kPortsHelp[] =
    "show the COM ports of this PC (as Device Manager shows them under \"Ports (COM & LPT)\"), "
    "and whether each can be opened now";
inline constexpr char kNoSerialDevices[] =
    "no COM ports found (a USB serial adapter shows up once its driver is installed; "
    "Device Manager lists it under \"Ports (COM & LPT)\")";
// Exists on Windows only, as kBeyondCom5 exists only in the other branch, so code that uses either
// needs the same #ifdef. kPortsHelp, kNoSerialDevices and kPortHelp must stay defined in both
// branches.
inline constexpr char kAboveCom5[] =
    "without --port mivo tries COM1 to COM5 only: give --port COMn for the others";
inline constexpr char kPortHelp[] =
    "COM port to use: COM3, COM12 (the numbers 'mivo ports' and Device Manager show; "
    "default: the first of COM1 to COM5 that opens)";
#else
inline constexpr char kPortsHelp[] =
    "show the serial devices mivo takes as COM1 to COM5, and whether each can be opened now";
inline constexpr char kNoSerialDevices[] =
    "no serial devices found (USB adapters show up as /dev/ttyUSB* or /dev/ttyACM*; "
    "an emulator on TCP is --port tcp:HOST:PORT)";
inline constexpr char kBeyondCom5[] = "beyond COM5, for --port:";
inline constexpr char kPortHelp[] =
    "serial device to use as COM1: /dev/ttyUSB0, a name under /dev/serial/by-id, or "
    "tcp:HOST:PORT for an emulator's serial port (default: the first of COM1 to COM5 that "
    "opens, as 'mivo ports' shows them)";
#endif

}  // namespace mivo::cli::texts
