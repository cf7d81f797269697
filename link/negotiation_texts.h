// The rows that the "SPAR" negotiation leaves in the status list.
#pragma once

namespace mivo::texts {

inline constexpr char kNewParameters[] = "New Parameters:";
inline constexpr char kNewParametersValues[] = "Buffer={} - BaudRate={}";
inline constexpr char kBadParameters[] = "Bad Parameters";
inline constexpr char kBadParametersAdvice[] =
    "If the connection is lost, you must restart Mivo Transfer Amiga. Sorry";
// In place of the advice when this PC's own port cannot take the rate: the
// Amiga was never asked, so both ends stay where they were.
inline constexpr char kLocalRateRefused[] =
    "This PC's serial port cannot run at {} baud: nothing was asked of the Amiga, both ends stay "
    "at "
    "{} baud";

}  // namespace mivo::texts
