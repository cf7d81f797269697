// The rows that the "SPAR" negotiation leaves in the status list.
#pragma once

namespace mivo::texts {

inline constexpr char kNewParameters[] = "New Parameters:";
inline constexpr char kNewParametersValues[] = "Buffer={} - BaudRate={}";
inline constexpr char kBadParameters[] = "Bad Parameters";
inline constexpr char kBadParametersAdvice[] =
    "If the connection is lost, you must restart Mivo Transfer Amiga. Sorry";

}  // namespace mivo::texts
