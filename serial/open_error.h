// Why a port did not open, in the terms a user can act on.
#pragma once

#include <string>

namespace mivo {

enum class OpenFailure {
  kNone,
  kNoSuchDevice,
  kPermissionDenied,
  kBusy,
  kNotSerial,
  kOther,
};

struct OpenError {
  OpenFailure failure = OpenFailure::kNone;
  std::string message;
};

}  // namespace mivo
