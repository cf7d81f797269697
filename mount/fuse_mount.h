// The FUSE side of the mount: the calls of the kernel become the operations
// of AmigaFs, one at a time, on one thread, as one serial link must serve them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "mount/amiga_fs.h"

namespace mivo::mount {

// How long the kernel may trust what it was told of a name before it asks
// again. Attributes it never keeps: a size becomes known when a file is first
// read, and asking costs nothing, as AmigaFs keeps the listings.
inline constexpr double kKernelTrustSeconds = 1.0;

// Mounts `fs` at `mountPoint` and serves until it is unmounted (fusermount3
// -u, umount) or SIGINT, SIGTERM or SIGHUP arrives; a signal also sets
// `cancel`, so that a transfer under way ends at once. `mounted` runs once
// the mount is in place. Gives 0 after a clean end, 1 when it could not mount
// (the reason on `err`). No mount is left behind either way.
int ServeMount(AmigaFs& fs, const std::string& mountPoint, bool readOnly,
               std::atomic<uint8_t>* cancel, const std::function<void()>& mounted,
               std::ostream& err);

}  // namespace mivo::mount
