// The three listings: ask the companion, then read its free-text answer until
// the line goes quiet and put the entries it holds into the status list from row 0.
#pragma once

#include "browser/listing_parsers.h"
#include "link/transfer_context.h"

namespace mivo {

// Each gives 1 when the listing was read (also when it is empty or cut short)
// and -1 when the companion did not acknowledge the request with "OKOK".
// The caller has set port, buffer and blockLength, cleared the cancel flag and
// drained the input; statusList and waitTimeMs are taken as they stand.

// "DINF": the volumes, each ending in ':'.
int ListVolumes(TransferContext& context);
// "DCMD" and the path in localName: the directory's entries, files marked " [FILE]".
int ListDirectory(TransferContext& context);
// "DCMD" like ListDirectory, with the answer handed to `parser` instead of
// the status list's parser: for a reader that wants the entries another way.
int ListDirectoryWith(TransferContext& context, ListingParser& parser);
// "DDIR": bare names.
int ListDirectoryShort(TransferContext& context);

// The reception shared by the three: looks at the queue every waitTimeMs, reads
// only once it has stopped growing, at most blockLength bytes per read, and ends
// at the first look that finds it empty (or on a cancel).
void ReceiveListing(TransferContext& context, ListingParser& parser);

}  // namespace mivo
