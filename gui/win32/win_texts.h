// What mivo-win.exe says beyond the texts of app/ and dialogs/.
#pragma once

namespace mivo::win32gui::texts {

// The file choosers' filters: description and pattern, each ended by a NUL,
// the list ended by an empty text.
inline constexpr wchar_t kAllFilter[] = L"All File (*)\0*\0";
inline constexpr wchar_t kAdfFilter[] = L"ADF File (*.adf)\0*.adf\0";
inline constexpr wchar_t kRomFilter[] = L"ROM File (*.rom)\0*.rom\0";

// The name Windows gives the key that the shortcuts call "Return".
inline constexpr char kReturnKey[] = "Return";
inline constexpr char kEnterKey[] = "Enter";

inline constexpr char kNeedsWindowsNt[] = "Required Windows NT";
inline constexpr char kRegisterCaption[] = "MivoAmigaTransfert";
inline constexpr char kProgramName[] = "mivo-win";
inline constexpr char kUsage[] =
    "Usage: mivo-win [--port COMn] [--baud RATE] [--demo]\n"
    "  --port COMn   the serial port to use as COM1 (default: the first of COM1 to COM5 that "
    "opens)\n"
    "  --baud RATE   the rate the port opens at (default 9600)\n"
    "  --demo        talk to a simulated Amiga inside the program\n";

}  // namespace mivo::win32gui::texts
