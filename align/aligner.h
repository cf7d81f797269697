// Pads an Amiga hunk executable inside its first hunk so that the file length
// becomes a multiple of a chosen number of bytes and the file still loads.
// The raw send needs this: the Amiga shell's TYPE takes serial data in units
// of 200 or 196 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "link/outcome.h"

namespace mivo {

inline constexpr uint32_t kHunkHeader = 0x3F3;
inline constexpr uint32_t kHunkCode = 0x3E9;
inline constexpr uint32_t kHunkData = 0x3EA;
inline constexpr uint32_t kHunkBss = 0x3EB;
inline constexpr uint32_t kHunkReloc32 = 0x3EC;
inline constexpr uint32_t kHunkEnd = 0x3F2;
// Top two bits of a size-table entry: the memory the hunk must load into
// (bit 30 chip, bit 31 fast; both set: an attribute longword follows).
inline constexpr uint32_t kHunkMemoryFlags = 0xC0000000;
inline constexpr uint32_t kHunkSizeMask = 0x3FFFFFFF;

inline constexpr uint32_t kMaxAlignSource = 4194304;  // 4 MiB
inline constexpr uint32_t kDefaultAlignment = 200;

enum class AlignStatus {
  kDone,
  kAlignmentZero,
  kAlignmentNotMultipleOf4,
  kTooBig,
  kNotAmigaObject,
  kNotValidExecutable,
  kNoMemory,
};

struct AlignedImage {
  AlignStatus status = AlignStatus::kDone;
  std::vector<uint8_t> bytes;  // the padded executable when status is kDone
  bool ok() const { return status == AlignStatus::kDone; }
};

// The transformation itself: touches nothing but its arguments.
AlignedImage AlignImage(const std::vector<uint8_t>& source, uint32_t alignment);

// What the user is told about a status, or an empty text when the aligner
// itself says nothing (its caller reports the failure).
const char* AlignStatusMessage(AlignStatus status);

struct AlignFileResult {
  // kComplete: the destination was written; kFailed: it was left as it was;
  // kLocalFile: the destination cannot take the output (the source itself, a
  // folder, a pipe, a device, a folder that may not be written), and
  // `message` says why.
  Outcome result = Outcome::kFailed;
  std::string message;  // the aligner's own message (caption "Error"), or empty
};

// The message for a destination that cannot take the output: `what` is the
// kind ("a folder") or the system's reason.
std::string UnusableDestinationMessage(const std::string& path, const std::string& what);

// Reads the source, aligns it and puts the output in place of the destination
// only once it has been written whole.
AlignFileResult AlignExecutable(const std::string& sourcePath, const std::string& destPath,
                                uint32_t alignment);

}  // namespace mivo
