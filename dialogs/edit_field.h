// Numbers typed into the dialogs' edit fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mivo {

// Reads the first `maxCharacters` characters of a field as a decimal number:
// leading blanks skipped, an optional sign, then digits up to the first other
// character; no digits give 0. A number beyond 32 bits gives the nearest
// limit, so a range check refuses it instead of seeing it wrapped into range.
int32_t ReadEditFieldNumber(std::string_view text, size_t maxCharacters);

}  // namespace mivo
