// The baud rates the Properties dialog offers, in the order of its list.
#pragma once

#include <array>
#include <cstdint>

namespace mivo {

inline constexpr std::array<uint32_t, 7> kBaudRateChoices = {9600,  19200, 21600, 24000,
                                                             26400, 28800, 31200};

}  // namespace mivo
