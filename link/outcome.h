// How an operation or a job ended: one type from the link up to the front
// ends. Each front end turns it into its own terms (an exit code, an errno, a
// message box) in one place; nothing counts rows or matches texts to find it.
#pragma once

namespace mivo {

enum class Outcome {
  kNotRun,     // nothing was started: no port was open
  kComplete,   // also a listing that a cancel cut short
  kCancelled,  // the user's cancel, ended the protocol's way
  kRefused,    // the Amiga said no (to the name, the size, the listing) before anything moved
  kFailed,     // the Amiga stopped answering or answered out of turn, or a local write failed
  kLineGone,   // the serial line went away (an adapter pulled, a connection closed)
  kLocalFile,  // the local file could not be opened or created: nothing went out
  kOverLimit,  // a listing's answer did not end within its bounds
};

// Complete or cancelled: the transfer ended the way the protocol ends one,
// and the line is ready for the next command.
constexpr bool EndedCleanly(Outcome outcome) {
  return outcome == Outcome::kComplete || outcome == Outcome::kCancelled;
}

}  // namespace mivo
