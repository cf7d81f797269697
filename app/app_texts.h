// Texts of the application shell that the user sees.
#pragma once

namespace mivo::texts {

inline constexpr char kNotConnected[] = "Amiga is not connected";
inline constexpr char kConnectionErrorCaption[] = "Connection Error";
// The not-connected box of "Properties...".
inline constexpr char kNotConnectedProperties[] =
    "Amiga is not connected. The Properties must be: RTS/CTS, 9600 baud, 8bits, 1stop, non parity";
inline constexpr char kPortNotice[] = "Port COM{}.";

// Beside the not-connected texts above: the port, its rate and what to try.
inline constexpr char kNoAnswerOn[] =
    "No answer from the Amiga on {} at {} baud. Is the companion running on the Amiga? Is the "
    "cable in? Try Properties... or Serial.... in the Options menu.";
// Beside a port of the Serial port dialog.
inline constexpr char kPortInUseHere[] = "in use here";
inline constexpr char kPortNoDevice[] = "no device";
inline constexpr char kLineGoneWhatToDo[] =
    "The serial line of {} went away: was the adapter unplugged, or the connection closed? Plug "
    "it back in: the next command opens it again.";
inline constexpr char kNoAnswerOnCommandLine[] =
    "No answer from the Amiga on {} at {} baud. Is the companion running on the Amiga? Is the "
    "cable in? 'mivo probe --find-rate' looks for it at the other rates.";
// Before a probe the line carried the rest of an earlier exchange and did not
// go quiet within the listing's bounds.
inline constexpr char kStillSending[] =
    "the Amiga is still sending an earlier listing: {} KB so far…";
inline constexpr char kStillSendingWhatToDo[] =
    "Wait until it has finished and try again, or restart the companion on the Amiga.";
inline constexpr char kOfferRateSearch[] = "Search the other baud rates for the Amiga?";
inline constexpr char kNoPortOpen[] = "No serial port is open";
inline constexpr char kNoPortWhatToDo[] =
    "Choose one with Serial.... in the Options menu, or start with --demo to try mivo without "
    "an Amiga.";
inline constexpr char kNoPortWhatToDoCommandLine[] =
    "Name one with --port DEVICE ('mivo ports' lists them), or give --demo to try mivo without "
    "an Amiga.";
// The rate search.
inline constexpr char kRateSearchCaption[] = "Baud Rate";
inline constexpr char kRateFound[] = "The Amiga answers at {} baud. Use it?";
inline constexpr char kRateNotFound[] =
    "The Amiga answered at none of {} baud. The port stays at {} baud. Is the companion running "
    "on the Amiga? Is the cable in?";
// Where a device name would stand for the port of --demo.
inline constexpr char kDemoPortName[] = "the simulated Amiga";
inline constexpr char kNoSerialPort[] = "No Serial Port, sorry.";
inline constexpr char kNoSerialPortStdout[] = "No Serial Port (MIVO AMIGA TRANSFERT)";

// The warnings before the two raw streaming commands, {} the port's baud rate.
inline constexpr char kWarningCaption[] = "WARNING";
inline constexpr char kSendToSerWarning[] =
    "This command is for sending data directly into serial port using Amiga command: TYPE SER: "
    "TO <FILENAME>.The serial parameters must be: RTS/CTS, Bits=8,Stop=1, NonParity and "
    "BaudRate={}. Remember that the data sended via Type SER: is 200 or 196 aligned (ROM 1.3 or "
    "ROM 2/3). MivoTransPc must be turn off.";
inline constexpr char kReceiveFromSerWarning[] =
    "This command is for to receive data directly from serial port via Amiga command: TYPE "
    "<FILENAME> TO SER:.The serial parameters must be: RTS/CTS, Bits=8,Stop=1, NonParity and "
    "BaudRate={}. Remember that the data sended via Type SER: is 196 aligned. MivoTransPc must be "
    "turn off";
// Below it: when to start TYPE, and how the receive ends.
inline constexpr char kReceiveFromSerStartAfterOk[] =
    "Start TYPE <FILENAME> TO SER: on the Amiga only after you have answered Yes and chosen the "
    "file: whatever waits on the line before is thrown away. The receive ends {} seconds after "
    "the last byte.";
inline constexpr char kReceiveFromSerStartNow[] =
    "Start TYPE <FILENAME> TO SER: on the Amiga now: whatever waited on the line before is thrown "
    "away. The receive ends {} seconds after the last byte.";

}  // namespace mivo::texts

namespace mivo::texts {

// The main window.
inline constexpr char kMainWindowClass[] = "MivoAmigaBrowserFrame";
inline constexpr char kMainWindowFirstText[] = "MivoEditor";
inline constexpr char kMainWindowTitle[] = "VODORARAVAVIRI(v0.5)";
inline constexpr int kMainWindowWidth = 416;
inline constexpr int kMainWindowHeight = 300;
inline constexpr char kDriveButton[] = "Drive";
inline constexpr char kParentButton[] = "Parent";
inline constexpr char kReceiveButton[] = "Receive...";
inline constexpr char kUpdateButton[] = "Update";
// The context menu of a row: Open, then the buttons' texts.
inline constexpr char kOpenRowItem[] = "Open";
inline constexpr char kStartupCaption[] = "MIVO AMIGA TRANSFERT";
inline constexpr char kNoBuffer[] = "Unable to Allocate Buffer, sorry.";

// The send box of Send "File..." when the probe fails.
inline constexpr char kNotConnectedSend[] = "Amiga is not connected.";

// The confirmations.
inline constexpr char kNoPathQuestion[] = "NO PATH, the file will send to the RAM:";
inline constexpr char kNoPathCaption[] = "SENDING TO THE RAM: ?";
inline constexpr char kInsertEmptyDisk[] = "Please insert a empty DISK into DF0:";
inline constexpr char kSendAdfCaption[] = "Send ADF";
inline constexpr char kVerifyMenuItem[] = "Verify after transfer";
// The File menu's additions: the listing shown last, from memory, and the stop
// of a listing that runs.
inline constexpr char kListingAgainMenuItem[] = "Listing from Memory";
inline constexpr char kStopMenuItem[] = "Stop Listing";
inline constexpr char kWriteDamagedImage[] =
    "The image failed its own check. Write it onto the floppy anyway?";
inline constexpr char kInsertDiskToReceive[] = "Please insert the DISK to receive into DF0:";
inline constexpr char kReceiveAdfCaption[] = "Receive ADF";

// The progress dialog, shown 60 pixels in from the main window's client area.
inline constexpr char kProgressCaption[] = "Operation en cours...";
inline constexpr char kProgressText[] = "Cancel pour Annuler";
inline constexpr char kProgressCancel[] = "Cancel";
inline constexpr int kProgressOffset = 60;
// Its lines under the bar: the figures, then the rate and the time left, or
// how long the line has been waiting. {}: numbers, or a time as "1:05".
inline constexpr char kProgressStarting[] = "Starting...";
inline constexpr char kProgressBytesOfTotal[] = "{} of {} bytes";
inline constexpr char kProgressBytesOnly[] = "{} bytes";
inline constexpr char kProgressVerifyingOfTotal[] = "Verifying: {} of {} bytes";
inline constexpr char kProgressVerifyingOnly[] = "Verifying: {} bytes";
inline constexpr char kProgressTimeLeft[] = "{} left";
inline constexpr char kProgressWaiting[] = "waiting for the Amiga… {}";

}  // namespace mivo::texts
