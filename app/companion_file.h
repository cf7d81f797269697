// The Amiga companion as mivo ships it, and its copy for the Amiga shell's
// TYPE SER:, shared by the command line and the window.
#pragma once

#include <cstdint>
#include <string>

namespace mivo {

inline constexpr char kCompanionFile[] = "MivoTransPc";

// Where the companion is shipped, next to the program that runs: beside it
// (the Windows folder), in ../share/mivo (the Debian package), or in the
// build tree's amiga/. The first that is a file, or empty.
std::string FindCompanion();

// Writes the companion `source` to `to`, padded by the aligner to a multiple
// of `alignment` (0: as built). Empty when written, else why not.
std::string WriteCompanion(const std::string& source, const std::string& to, uint32_t alignment);

// The companion aligned for a raw send, in a temporary folder of its own that
// goes with the object.
class CompanionCopy {
 public:
  CompanionCopy(const std::string& source, uint32_t alignment);
  ~CompanionCopy();
  CompanionCopy(const CompanionCopy&) = delete;
  CompanionCopy& operator=(const CompanionCopy&) = delete;

  // The copy, or empty when it could not be made (error() says why).
  const std::string& file() const { return file_; }
  const std::string& error() const { return error_; }

 private:
  std::string folder_;
  std::string file_;
  std::string error_;
};

}  // namespace mivo
