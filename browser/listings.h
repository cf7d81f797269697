// The three listings: ask the companion, then read its free-text answer as it
// arrives until the line goes quiet, and put the entries it holds into the
// status list from row 0 the moment each one is complete.
#pragma once

#include <cstdint>

#include "browser/listing_parsers.h"
#include "link/transfer_context.h"

namespace mivo {

// What a listing gives, as an Outcome: kComplete when it was read (also when it
// is empty, or was cut short by a cancel); kRefused when the companion did not
// acknowledge the request with "OKOK" (the list is empty); kOverLimit when the
// answer did not end within the bounds below (the entries up to there are
// listed, followed by the row "The listing did not end"); kLineGone when the
// serial line went away during the answer (an adapter pulled, a connection
// closed): the entries up to there are listed, followed by the row "the
// serial line went away"; kFailed when the companion did not answer the
// request at all (it answered the probe just before, then fell silent).

// Bounds of one answer, against an Amiga that never stops talking: the bytes it
// may hold, and how long it may take from the last "OKOK". The bytes are many
// times the largest directory listing; 2 minutes hold about 3,000 entries at
// 9,600 baud, and at 115,200 baud more than the bytes bound.
inline constexpr uint32_t kListingByteLimit = 1024 * 1024;
inline constexpr uint32_t kListingTimeLimitMs = 2 * 60 * 1000;
// The longest a listing idles between two looks at the line; it wakes at once
// for a byte, so this only bounds how long a cancel takes to be felt.
inline constexpr uint32_t kListingSliceMs = 100;

// The caller has set port, buffer and blockLength, cleared the cancel flag and
// drained the input; statusList and waitTimeMs are taken as they stand.

// "DINF": the volumes, each ending in ':'.
Outcome ListVolumes(TransferContext& context);
// "DCMD" and the path in localName: the directory's entries, files marked " [FILE]".
Outcome ListDirectory(TransferContext& context);
// "DCMD" like ListDirectory, with the answer handed to `parser` instead of
// the status list's parser: for a reader that wants the entries another way.
Outcome ListDirectoryWith(TransferContext& context, ListingParser& parser);
// "DINF" like ListVolumes, with the answer handed to `parser`: for a reader
// that wants more of each line than the volume's name (its size).
Outcome ListVolumesWith(TransferContext& context, ListingParser& parser);
// "DDIR": bare names.
Outcome ListDirectoryShort(TransferContext& context);

// The reception shared by the three, after the last "OKOK": takes the bytes as
// they arrive, at most blockLength at a time, and ends once waitTimeMs pass
// without a byte (the first byte too may take that long), or on a cancel:
// kComplete. Past kListingByteLimit bytes, kListingTimeLimitMs or
// kListingRowLimit entries it ends with kOverLimit and appends the error row
// to the status list; a line that goes away ends it at once with kLineGone
// and its row.
Outcome ReceiveListing(TransferContext& context, ListingParser& parser);

}  // namespace mivo
