// An Amiga in memory behind the mount's link seam: volumes, folders and files
// under their Amiga paths, what was asked of it, and faults to switch on.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "mount/amiga_link.h"
#include "tests/support/file_bytes.h"

namespace mivo::mount::testing {

class FakeAmiga final : public AmigaLink {
 public:
  std::vector<std::string> volumes{"DH0", "RAM"};
  std::map<std::string, std::vector<RawEntry>> folders;  // by exact Amiga path
  std::map<std::string, std::vector<uint8_t>> files;     // by exact Amiga path, ROM under "ROM"
  bool failListings = false;
  LinkResult transferResult = LinkResult::kDone;  // what every receive and send gives

  int volumeCalls = 0;
  int directoryCalls = 0;
  std::vector<std::string> received;  // Amiga paths asked for, in order
  std::vector<std::string> sent;

  std::optional<std::vector<std::string>> Volumes() override {
    ++volumeCalls;
    if (failListings) return std::nullopt;
    return volumes;
  }
  std::optional<std::vector<RawEntry>> Directory(const std::string& path) override {
    ++directoryCalls;
    const auto found = folders.find(path);
    if (failListings || found == folders.end()) return std::nullopt;
    return found->second;
  }
  LinkResult Receive(Fetch what, const std::string& path, const std::string& local) override {
    const std::string key = what == Fetch::kRom ? "ROM" : what == Fetch::kDisk ? "DF0" : path;
    received.push_back(key);
    if (transferResult != LinkResult::kDone) return transferResult;
    const auto found = files.find(key);
    if (found == files.end()) return LinkResult::kRefused;
    ::mivo::testing::WriteFile(local, found->second);
    return LinkResult::kDone;
  }
  LinkResult Send(const std::string& local, const std::string& path) override {
    sent.push_back(path);
    if (transferResult != LinkResult::kDone) return transferResult;
    files[path] = ::mivo::testing::ReadFile(local);
    return LinkResult::kDone;
  }
};

}  // namespace mivo::mount::testing
