// An Amiga in memory behind the mount's link seam: volumes, folders and files
// under their Amiga paths, what was asked of it, faults to switch on, and a
// gate that holds a fetch part-way until the test lets it on. It runs on the
// mount's link thread; the test reads what it recorded once the mount has
// settled, or through the gate's calls, which may be made at any time.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "files/part_file.h"
#include "mount/amiga_link.h"
#include "serial/clock.h"
#include "tests/support/file_bytes.h"

namespace mivo::mount::testing {

// A clock that moves only when told to, safe to read from the link's thread.
class TestClock final : public Clock {
 public:
  explicit TestClock(uint32_t start = 0) : now_(start) {}
  uint32_t NowMs() override { return now_; }
  void SleepMs(uint32_t ms) override { now_ += ms; }
  void Advance(uint32_t ms) { now_ += ms; }

 private:
  std::atomic<uint32_t> now_;
};

class FakeAmiga final : public AmigaLink {
 public:
  std::vector<VolumeEntry> volumes{{"DH0", uint64_t{40} << 20}, {"RAM", std::nullopt}};
  std::map<std::string, std::vector<RawEntry>> folders;  // by exact Amiga path; others are refused
  std::map<std::string, std::vector<uint8_t>> files;     // by exact Amiga path, ROM under "ROM"
  bool failListings = false;
  Outcome transferResult = Outcome::kComplete;  // what every receive and send gives
  std::set<std::string> refusedSends;           // Amiga paths whose send is refused
  std::set<std::string> overLimit;              // folders whose listing never ends
  std::function<void()> whileListing;           // runs inside every listing

  int volumeCalls = 0;
  int directoryCalls = 0;
  std::vector<std::string> listed;    // the Amiga paths listed, in order
  std::vector<std::string> received;  // Amiga paths asked for, in order
  std::vector<std::string> sent;      // every send asked for, refused ones too

  std::optional<std::vector<VolumeEntry>> Volumes() override {
    ++volumeCalls;
    if (whileListing) whileListing();
    if (failListings) return std::nullopt;
    return volumes;
  }
  Outcome Directory(const std::string& path, std::vector<RawEntry>* entries) override {
    ++directoryCalls;
    listed.push_back(path);
    if (whileListing) whileListing();
    if (failListings) return Outcome::kFailed;
    if (overLimit.count(path) != 0) return Outcome::kOverLimit;
    const auto found = folders.find(path);
    if (found == folders.end()) return Outcome::kRefused;
    *entries = found->second;
    return Outcome::kComplete;
  }
  // The file arrives in pieces of `pieceBytes`, through the gate when it is shut.
  Outcome Receive(Fetch what, const std::string& path, const std::string& local,
                  const FetchProgress& progress) override {
    const std::string key = what == Fetch::kRom ? "ROM" : what == Fetch::kDisk ? "DF0" : path;
    received.push_back(key);
    if (transferResult != Outcome::kComplete) return transferResult;
    const auto found = files.find(key);
    if (found == files.end()) return Outcome::kRefused;
    const std::vector<uint8_t> bytes = found->second;
    const std::string part = local + kPartSuffix;
    const int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return Outcome::kLocalFile;
    progress(0, bytes.size());
    for (size_t done = 0; done < bytes.size();) {
      if (!ThroughGate()) {
        close(fd);
        unlink(part.c_str());
        ++cancelledFetches_;
        return Outcome::kCancelled;
      }
      const size_t piece = std::min(pieceBytes, bytes.size() - done);
      if (write(fd, bytes.data() + done, piece) != static_cast<ssize_t>(piece)) {
        close(fd);
        return Outcome::kLocalFile;
      }
      done += piece;
      progress(done, bytes.size());
    }
    close(fd);
    std::rename(part.c_str(), local.c_str());
    return Outcome::kComplete;
  }
  Outcome Send(const std::string& local, const std::string& path) override {
    sent.push_back(path);
    if (gateSends && !ThroughGate()) return Outcome::kCancelled;
    if (transferResult != Outcome::kComplete) return transferResult;
    if (refusedSends.count(path) != 0) return Outcome::kRefused;
    files[path] = ::mivo::testing::ReadFile(local);
    return Outcome::kComplete;
  }
  void Begin() override {
    std::lock_guard lock(mutex_);
    cancelled_ = false;
  }
  void Cancel() override {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    gateChanged_.notify_all();
  }

  // The gate: shut, every piece of a fetch waits for one Allow, and so does
  // every send when `gateSends` is set.
  size_t pieceBytes = 1024;
  bool gateSends = false;
  void ShutGate() {
    std::lock_guard lock(mutex_);
    gateShut_ = true;
  }
  void Allow(int pieces) {
    std::lock_guard lock(mutex_);
    allowed_ += pieces;
    gateChanged_.notify_all();
  }
  void OpenGate() {
    std::lock_guard lock(mutex_);
    gateShut_ = false;
    gateChanged_.notify_all();
  }
  // True once a fetch waits at the gate, within `ms` of real time.
  bool WaitsAtGate(int ms = 5000) {
    std::unique_lock lock(mutex_);
    return gateChanged_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return atGate_; });
  }
  int cancelledFetches() const { return cancelledFetches_; }

  // The rest of a fetch that costs less to receive than to end; read once,
  // when the file system is made.
  uint64_t finishCheaply = 0;
  uint64_t FinishCheaplyBytes() const override { return finishCheaply; }

 private:
  bool ThroughGate() {
    std::unique_lock lock(mutex_);
    if (!gateShut_) return !cancelled_;
    atGate_ = true;
    gateChanged_.notify_all();
    gateChanged_.wait(lock, [this] { return cancelled_ || allowed_ > 0 || !gateShut_; });
    atGate_ = false;
    if (cancelled_) return false;
    if (allowed_ > 0) --allowed_;
    return true;
  }

  std::mutex mutex_;
  std::condition_variable gateChanged_;
  bool gateShut_ = false;
  bool atGate_ = false;
  int allowed_ = 0;
  bool cancelled_ = false;
  std::atomic<int> cancelledFetches_{0};
};

}  // namespace mivo::mount::testing
