// Texts of the dialogs that the user sees.
#pragma once

namespace mivo::texts {

// Align dialog (110).
inline constexpr char kAlignDialogCaption[] = "Align Executable Amiga for serial sending";
inline constexpr char kAlignSourceLabel[] = "Source File:";
inline constexpr char kAlignDestLabel[] = "Dest File:";
inline constexpr char kAlignValueLabel[] = "Align with (in Bytes) value must be 4 multiple:";
inline constexpr char kAlignBrowseButton[] = "...";
inline constexpr char kAlignOkButton[] = "OK";
inline constexpr char kAlignCancelButton[] = "Cancel";
inline constexpr char kMustBe4Multiple[] = "Must be 4 multiple!";
inline constexpr char kInvalidAlignValue[] = "Invalid value (valid must be 0-8192)";
inline constexpr char kAlignDone[] = "Done !";
inline constexpr char kAlignSuccessCaption[] = "Success";
inline constexpr char kAlignFailed[] = "Failed !";
// After "Failed !" and a blank line: why.
inline constexpr char kAlignNoSource[] = "No source file: choose it with \"...\" or type its path.";
inline constexpr char kAlignNoDest[] =
    "No destination file: choose it with \"...\" or type its path.";
inline constexpr char kAlignZero[] =
    "An alignment of 0 aligns nothing: type a multiple of 4 from 4 to 8192.";
inline constexpr char kAlignNotWritten[] =
    "{} could not be written: is its folder there, and may it be written?";
inline constexpr char kDialogErrorCaption[] = "Error";

}  // namespace mivo::texts

namespace mivo::texts {

// Separate from kAlignOkButton, so changing one leaves the other as it is.
inline constexpr char kOkButton[] = "OK";
inline constexpr char kCancelButton[] = "Cancel";

// Properties dialog (103).
inline constexpr char kPropertiesCaption[] = "Properties";
inline constexpr char kWaitTimeOutOfRange[] =
    "The wait time must be from {} to {} ms: with a shorter one a listing ends before the Amiga "
    "has begun it.";
inline constexpr char kBufferLengthLabel[] = "Buffer Lenght:";
inline constexpr char kBaudRateLabel[] = "Baud Rate:";
inline constexpr char kWaitTimeLabel[] = "Wait Time (ms)";
inline constexpr char kMaxErrorLabel[] = "Max Error CRC:";
inline constexpr char kBufferLengthRow[] = "{} bytes";
inline constexpr char kBaudRateRow[] = "{} baud";
// Below the fields: nothing goes to the Amiga before OK.
inline constexpr char kPropertiesAsksOnOk[] = "OK asks the Amiga to change with the PC.";
// A field whose text is not a number within its range: OK keeps the dialog up.
inline constexpr char kPropertiesRefusedCaption[] = "Properties";
inline constexpr char kWaitTimeRefused[] =
    "The wait time must be a number of milliseconds from 0 to 10000, not \"{}\".";
inline constexpr char kMaxErrorsRefused[] =
    "Max Error CRC must be a number from 0 to 16, not \"{}\".";

// Serial port dialog (109) and the free test (111).
inline constexpr char kChangePortCaption[] = "Change Port (Current:COM{})";
inline constexpr char kPortRow[] = "COM {}";
inline constexpr char kInvalidPort[] = "Invalid Port, sorry.";
// Beside it: why that port did not open, then where the link stays.
inline constexpr char kLinkStays[] = "The link stays on {} at {} baud.";
inline constexpr char kNoPortStays[] = "No port is open.";
inline constexpr char kPortCaption[] = "MIVO AMIGA TRANSFERT";
inline constexpr char kFreeTestCaption[] = "Serial Free Test";
inline constexpr char kSentButton[] = "SENT";
inline constexpr char kReceiveTestButton[] = "RECEIVE";
// The free test's line under its fields after SENT: what went, then what was
// waiting. {}: the count, the port, the rate.
inline constexpr char kFreeTestSent[] = "{} bytes sent on {} at {} baud.";
inline constexpr char kFreeTestOneSent[] = "1 byte sent on {} at {} baud.";
inline constexpr char kFreeTestReply[] = " {} bytes were waiting: they are in the field below.";
inline constexpr char kFreeTestNoReply[] = " Nothing was waiting on the line.";
inline constexpr char kFreeTestCutShort[] = "Only {} of {} bytes went out on {}.";
inline constexpr char kFreeTestLineGone[] =
    "Not sent: the serial line of {} went away. Plug it back in and try again.";
inline constexpr char kFreeTestNoPort[] =
    "Not sent: no serial port is open. Choose one with Serial.... in the Options menu.";

// About box (107).
inline constexpr char kAboutCaption[] = "A propos";
// OpenAboutDialog places this and the next two texts in the model by position.
inline constexpr char kAboutVersion[] = "Mivo Transfert AMIGA. v0.5  (2016/02)";
inline constexpr char kAboutWarning[] = "WARNING:";
inline constexpr char kAboutBeta[] = "This is a beta version and may be not stable";

}  // namespace mivo::texts
