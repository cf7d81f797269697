// What the start of a run says, the same in both windows and the command line.
#pragma once

namespace mivo::texts {

// Why a run has no port; the reason of the port itself follows.
inline constexpr char kCannotOpenPort[] = "cannot open the serial port ";
inline constexpr char kCannotStartDemo[] = "cannot start the simulated Amiga: ";
// The rate asked for with --baud.
inline constexpr char kCannotSetRate[] = "the serial port cannot be set to {} baud";
inline constexpr char kBaudRateNotTaken[] =
    "--baud takes 9600, 19200, 21600, 24000, 26400, 28800 or 31200 (the rates the Amiga "
    "companion can be moved to) or a standard rate up to 115200, not {}";
// Beside the notices of the start.
inline constexpr char kLinkIsOn[] = "The link is on {}.";
inline constexpr char kPortsBefore[] = "The ports before it did not open:";
inline constexpr char kNoDeviceFound[] = "No serial device was found on this machine.";
inline constexpr char kStartupWhatToDo[] =
    "Start with --demo to try mivo without an Amiga, or with --port DEVICE to name the serial "
    "device; Serial.... in the Options menu tries another port.";
// The help of --baud.
inline constexpr char kBaudHelp[] =
    "open the port at RATE instead of 9600, for an Amiga that an earlier run moved there "
    "(9600, 19200, 21600, 24000, 26400, 28800, 31200, or a standard rate up to 115200 for "
    "the raw TYPE streams)";

// What a transfer that did not complete says, in its box and (where the
// link's own rows say nothing) in a row. {}: the Amiga path, or a local path.
inline constexpr char kTransferFailedCaption[] = "Transfer failed";
inline constexpr char kRefusedReceiveRow[] = "REFUSED: the Amiga did not send {}";
inline constexpr char kRefusedSendRow[] = "REFUSED: the Amiga did not take {}";
inline constexpr char kRefusedReceive[] =
    "The Amiga refused to send {}. Is the name right? Update lists the folder again.";
inline constexpr char kRefusedSend[] =
    "The Amiga refused to take {}. Is its disk full or write-protected, or the folder gone?";
inline constexpr char kCannotOpenLocalFile[] = "Cannot open the local file {}. Choose another.";
// Send Companion...: the Amiga companion sent raw into the Amiga shell's TYPE.
// {}: the rate the port is set at.
inline constexpr char kSendCompanionCaption[] = "Send Companion";
inline constexpr char kCompanionMissing[] =
    "The Amiga companion MivoTransPc is not installed beside mivo (it is built where "
    "m68k-linux-gnu-gcc is found).";
inline constexpr char kSendCompanionQuestion[] =
    "This sends the Amiga companion MivoTransPc, aligned to 200 bytes, raw on the serial line. "
    "On the Amiga, with the serial line at {} baud, 8 bits, no parity, 1 stop bit and RTS/CTS, "
    "type in a shell:\n  TYPE SER: TO RAM:MivoTransPc\nthen answer Yes here.";
inline constexpr char kCompanionSent[] =
    "Done. On the Amiga, press Ctrl-C to end TYPE, then start the companion with:\n"
    "  RAM:MivoTransPc";
// Send Abort and Send 1024 Abort: the row that says they went.
inline constexpr char kAbortSent[] = "ABRT sent to the Amiga on {}";
inline constexpr char kAbortsSent[] = "ABRT sent to the Amiga {} times on {}";
// A transfer whose every byte moved but whose second reading from the Amiga
// (Verify after transfer) did not give the same bytes.
inline constexpr char kVerifyReceiveFailed[] =
    "Every byte came, but reading them again from the Amiga did not give the same bytes (the "
    "VERIFY row says where): the cable, the rate or the Amiga's disk is not reliable. Nothing was "
    "written to {}. Receive the file again; a lower baud rate in Properties... may help.";
inline constexpr char kVerifyReceiveKept[] = "The bytes that came the first time are in {}.";
inline constexpr char kVerifySendFailed[] =
    "Every byte went to the Amiga, but reading them back did not give the same bytes (the VERIFY "
    "row says where): the copy {} on the Amiga is bad. Send the file again, or delete that copy "
    "on the Amiga; a lower baud rate in Properties... may help.";
inline constexpr char kVerifyFloppyFailed[] =
    "Every byte went to the Amiga, but reading the floppy back did not give the same bytes (the "
    "VERIFY row says where): the floppy in DF0: is bad. Write the image again, or use another "
    "floppy.";
inline constexpr char kTransferDidNotComplete[] =
    "The transfer did not complete. Is the companion still running on the Amiga? Update or Drive "
    "tries the link again.";

// Sending into a folder that already holds the name.
inline constexpr char kReplaceOnAmigaCaption[] = "Send";
inline constexpr char kReplaceOnAmiga[] = "{} already exists in {}. Replace it?";
// A local file whose name the Amiga cannot hold: the name, then why.
inline constexpr char kNoAmigaNameCaption[] = "Send";
inline constexpr char kNoAmigaName[] = "{} cannot be sent under its own name: {}.";
// Receiving several files into one folder.
inline constexpr char kReplaceLocalCaption[] = "Receive";
inline constexpr char kReplaceLocal[] = "{} already exists in {}. Replace it?";
// {}: received, files asked for, the folder, then what was left out by choice.
inline constexpr char kReceivedSummary[] = "{} of {} files received into {}{}.";
inline constexpr char kNotReplacedCount[] = "; {} not replaced";
inline constexpr char kFolderSkippedCount[] = "; 1 folder skipped";
inline constexpr char kFoldersSkippedCount[] = "; {} folders skipped";
inline constexpr char kSkippedFile[] = "{}: not replaced";
inline constexpr char kSkippedFolder[] = "{}: a folder, skipped (open it to receive its files)";
inline constexpr char kFailedFile[] = "{}: {}";
inline constexpr char kNotReceived[] = "not received";
inline constexpr char kCancelledNote[] = "cancelled";

// The status bar.
inline constexpr char kStatusNoPort[] = "no serial port";
inline constexpr char kStatusConnected[] = "connected";
inline constexpr char kStatusNotConnected[] = "not answering";
inline constexpr char kStatusStillSending[] = "the Amiga is still sending";
inline constexpr char kStatusNotProbed[] = "not tried yet";
inline constexpr char kStatusLineGone[] = "line gone";
inline constexpr char kStatusSearching[] = "searching the baud rates...";
inline constexpr char kStatusVolumes[] = "volumes";

// The proposed names of the save choosers.
inline constexpr char kRomFileName[] = "kickstart.rom";
inline constexpr char kDiskFileName[] = "disk.adf";
// When the port the start took does not answer, or none opened, and the
// machine has other serial ports: what they are and how to get there. {}:
// "COM7 (USB Serial Port), COM9", then the first of them again.
inline constexpr char kNoAnswerOnPort[] = "The Amiga does not answer on COM{}.";
inline constexpr char kOtherPorts[] =
    "This PC also has {}: Options > Serial.... moves to one of them, and --port {} starts "
    "on it.";

}  // namespace mivo::texts
