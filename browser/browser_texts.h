// Texts of the remote browser that the user sees.
#pragma once

#include "link/link_texts.h"  // kFileMarker

namespace mivo::texts {

// The main window's title, with the current Amiga path for {}.
inline constexpr char kTitleFormat[] = "VODORARAVAVIRI(v0.5)-{}";
// The last row of a listing whose answer went past its bounds.
inline constexpr char kListingDidNotEnd[] = "The listing did not end";

}  // namespace mivo::texts
