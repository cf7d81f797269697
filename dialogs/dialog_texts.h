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
inline constexpr char kDialogErrorCaption[] = "Error";

}  // namespace mivo::texts
