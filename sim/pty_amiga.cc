#include "sim/pty_amiga.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

#include "serial/posix/pseudo_terminal.h"
#include "serial/posix/termios2_shim.h"
#include "sim/companion.h"
#include "sim/server_thread.h"
#include "sim/type_modes.h"
#include "sim/wait_readable.h"

namespace mivo::sim {
namespace {

class MasterLink final : public PeerLink {
 public:
  MasterLink(int& fd, int& slave, const std::atomic<bool>& stop)
      : fd_(fd), slave_(slave), stop_(stop) {}

  size_t Read(uint8_t* dst, size_t count, uint32_t timeoutMs) override {
    if (!WaitReadable(fd_, timeoutMs, *this)) return 0;
    const ssize_t n = ::read(fd_, dst, count);
    if (n > 0) return static_cast<size_t>(n);
    // EIO: no one holds the PC's end right now; the poll says so at once.
    if (n < 0 && errno == EIO) usleep(10000);
    return 0;
  }

  bool Write(const uint8_t* src, size_t count) override {
    size_t done = 0;
    while (done < count) {
      if (Stopping()) return false;
      const ssize_t n = ::write(fd_, src + done, count - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        pollfd pfd{fd_, POLLOUT, 0};
        ::poll(&pfd, 1, 50);
      } else {
        return false;
      }
    }
    return true;
  }

  uint32_t PcBaudRate() override {
    // Termios calls on the master act on the PC's end of the pair.
    uint32_t rate = 0;
    return posix::ReadBaudRate(fd_, &rate) ? rate : 0;
  }

  int32_t PcQueued() override {
    // The PC's end is the slave: what waits there is what the PC has not read.
    int queued = 0;
    if (slave_ < 0 || ::ioctl(slave_, FIONREAD, &queued) != 0 || queued < 0) return -1;
    return queued;
  }

  bool Stopping() const override { return stop_ || fd_ < 0; }

  // The cable pulled out: the pseudo-terminal goes away, and the PC's end
  // reads as hung up. The simulator serves nothing more.
  void HangUp() override {
    for (int* fd : {&slave_, &fd_}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
  }

 private:
  int& fd_;
  int& slave_;
  const std::atomic<bool>& stop_;
};

}  // namespace

struct PtyAmiga::State {
  // The slave is held open so the PC's end survives between its openers.
  posix::PseudoTerminal pty;
  std::atomic<bool> stop{false};
  std::thread server;
};

std::unique_ptr<PtyAmiga> PtyAmiga::Start(SimConfig config, std::string* error) {
  auto state = std::make_unique<State>();
  // A standard code, not an arbitrary rate: openers that read the speed the
  // classic way (Wine's serial driver) know only those.
  const termios settings = posix::RawSettings(B9600);
  if (!posix::OpenPseudoTerminal(state->pty, &settings, error)) return nullptr;
  if (config.baudRate != 9600) posix::SetArbitraryBaudRate(state->pty.slave, config.baudRate);
  // In a TYPE mode the shell's command serves the line instead of the companion.
  std::shared_ptr<TypeCommand> type;
  if (!TypeCommand::OpenIfAsked(config, type, error)) return nullptr;

  State* raw = state.get();
  raw->server = StartServerThread([raw, type, config = std::move(config)]() mutable {
    MasterLink link(raw->pty.master, raw->pty.slave, raw->stop);
    if (type) {
      type->Serve(link, SystemClock());
      return;
    }
    Companion companion(std::move(config));
    companion.Serve(link);
  });
  return std::unique_ptr<PtyAmiga>(new PtyAmiga(std::move(state)));
}

PtyAmiga::PtyAmiga(std::unique_ptr<State> state) : state_(std::move(state)) {}

PtyAmiga::~PtyAmiga() { Stop(); }

const std::string& PtyAmiga::DevicePath() const { return state_->pty.slavePath; }

void PtyAmiga::Stop() {
  state_->stop = true;
  if (state_->server.joinable()) state_->server.join();
}

}  // namespace mivo::sim
