// The words of the link and the texts its operations show, in one place.
#pragma once

namespace mivo {

// Four-byte words, compared as raw bytes (case matters).
namespace words {
inline constexpr char kOkok[] = "OKOK";
inline constexpr char kNono[] = "NONO";
inline constexpr char kTiti[] = "TITI";
inline constexpr char kAbrt[] = "ABRT";
inline constexpr char kRrom[] = "RROM";
inline constexpr char kRdis[] = "RDIS";
inline constexpr char kRfil[] = "RFIL";
inline constexpr char kSfil[] = "SFIL";
inline constexpr char kSdis[] = "SDIS";
inline constexpr char kCon[] = "?CON";
inline constexpr char kCont[] = "CONT";
inline constexpr char kDcmd[] = "DCMD";
inline constexpr char kDinf[] = "DINF";
inline constexpr char kDdir[] = "DDIR";
inline constexpr char kSpar[] = "SPAR";
}  // namespace words

namespace texts {
// Appended to the row of a directory entry whose field marks it as a file.
inline constexpr char kFileMarker[] = " [FILE]";
}  // namespace texts

}  // namespace mivo
