// The rows and diagnostics of raw streaming to and from the Amiga shell's TYPE.
#pragma once

namespace mivo::texts {

// The title rows of the two jobs.
inline constexpr char kTitleRawSend[] = "Envoie de donnees par type to SER:";
inline constexpr char kTitleRawReceive[] = "Reception de donnees par type to SER:";

inline constexpr char kRawSent[] = "{} octets envoyes sur {}";
inline constexpr char kRawSendDone[] = "DONE: {} octets envoyes sur {}";
inline constexpr char kRawSendCanceled[] = "CANCELED: {} octets envoyes sur {}";
// The local file came to its end before the size it had when the send began.
inline constexpr char kRawSendShrank[] =
    "ERROR: the file got shorter while it was sent: {} octets envoyes sur {}";
// The port said the line is gone (an adapter pulled out, a connection closed).
inline constexpr char kRawSendLineGone[] =
    "ERROR: the serial line went away: {} octets envoyes sur {}";

inline constexpr char kRawReceived[] = "{} octets recu(s)";
inline constexpr char kRawReceiveDone[] = "DONE: {} octets recu(s)";
inline constexpr char kRawReceiveCancel[] = "CANCEL: {} octets recu(s)";
inline constexpr char kRawOverrun[] = "OVERRUN ERROR: REPEAT";
// The local file refused the bytes: what came after them is not stored.
inline constexpr char kRawWriteFailed[] =
    "ERROR: the local file could not be written: {} octets recu(s)";
// The port said the line is gone: what came before it is stored.
inline constexpr char kRawReceiveLineGone[] = "ERROR: the serial line went away: {} octets recu(s)";
// Why a local file is refused for a raw send (after its name).
inline constexpr char kRawSendTooLarge[] =
    ": larger than 4294967295 bytes, more than a raw send can count";
// Diagnostic (not for the user): a block read gave fewer bytes than asked.
inline constexpr char kErrorLenBuffer[] = "Error LENBUFFER";

}  // namespace mivo::texts
