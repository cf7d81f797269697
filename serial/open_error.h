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
  kUnknownHost,        // tcp: the host name does not resolve
  kConnectionRefused,  // tcp: nothing listens at the address, or it does not answer
  kOther,
};

struct OpenError {
  OpenFailure failure = OpenFailure::kNone;
  std::string message;
};

}  // namespace mivo
