// The sample Amiga that --demo serves: DH0: and RAM: with a few files, a
// floppy image in DF0: and the generated ROM, all in a temporary folder that
// goes away with it.
#pragma once

#include <memory>
#include <string>

#include "sim/sim_config.h"

namespace mivo {

class DemoFolder {
 public:
  // Null, with the reason in `error`, when the folder cannot be made.
  static std::unique_ptr<DemoFolder> Make(std::string* error);
  ~DemoFolder();
  DemoFolder(const DemoFolder&) = delete;
  DemoFolder& operator=(const DemoFolder&) = delete;

  const std::string& path() const { return path_; }
  // The simulated Amiga serving this folder.
  sim::SimConfig Config() const;

 private:
  explicit DemoFolder(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

}  // namespace mivo
