// Exit codes of the mivo command.
#pragma once

#include "link/outcome.h"

namespace mivo::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // refused, aborted, error limit, time-out
inline constexpr int kExitUsage = 2;
inline constexpr int kExitNotConnected = 3;  // no port, or the Amiga does not answer
inline constexpr int kExitLocalFile = 4;     // the local file cannot be opened
inline constexpr int kExitCancelled = 5;

// The exit code of an operation or a job that ran (the probe is judged before).
constexpr int ExitCodeOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::kComplete:
      return kExitOk;
    case Outcome::kCancelled:
      return kExitCancelled;
    case Outcome::kLocalFile:
      return kExitLocalFile;
    default:
      return kExitFailed;
  }
}

}  // namespace mivo::cli
