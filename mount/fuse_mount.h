// The FUSE side of the mount: the calls of the kernel become the operations
// of AmigaFs. FUSE's own threads serve the calls, several at once, so that a
// call that needs nothing from the Amiga never waits behind one that does;
// AmigaFs lets one request at a time reach the serial link.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "mount/amiga_fs.h"

namespace mivo::mount {

// How long the kernel may trust what it was told of a name before it asks
// again. Attributes it never keeps: they change as the Amiga announces
// sizes, and asking costs nothing, as AmigaFs keeps the listings.
inline constexpr double kKernelTrustSeconds = 1.0;

// Mounts `fs` at `mountPoint` and serves until it is unmounted (fusermount3
// -u, umount) or SIGINT, SIGTERM or SIGHUP arrives; a signal also ends the
// transfer under way at once. `mounted` runs once the mount is in place.
// After an unmount, the files still waiting to go are sent before it
// returns. Gives 0 after a clean end, 1 when it could not mount (the reason
// on `err`). No mount is left behind either way.
int ServeMount(AmigaFs& fs, const std::string& mountPoint, bool readOnly,
               const std::function<void()>& mounted, std::ostream& err);

}  // namespace mivo::mount
