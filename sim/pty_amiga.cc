#include "sim/pty_amiga.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "serial/posix/termios2_shim.h"
#include "sim/companion.h"
#include "sim/server_thread.h"
#include "sim/type_modes.h"

namespace mivo::sim {
namespace {

class MasterLink final : public PeerLink {
 public:
  MasterLink(int fd, int slave, const std::atomic<bool>& stop)
      : fd_(fd), slave_(slave), stop_(stop) {}

  size_t Read(uint8_t* dst, size_t count, uint32_t timeoutMs) override {
    if (stop_) return 0;
    pollfd pfd{fd_, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, static_cast<int>(timeoutMs));
    if (ready <= 0) return 0;
    const ssize_t n = ::read(fd_, dst, count);
    if (n > 0) return static_cast<size_t>(n);
    // EIO: no one holds the PC's end right now.
    if (pfd.revents & (POLLHUP | POLLERR)) usleep(10000);
    return 0;
  }

  bool Write(const uint8_t* src, size_t count) override {
    size_t done = 0;
    while (done < count) {
      if (stop_) return false;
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

  bool Stopping() const override { return stop_; }

 private:
  int fd_;
  int slave_;
  const std::atomic<bool>& stop_;
};

}  // namespace

struct PtyAmiga::State {
  int master = -1;
  int slave = -1;  // held open so the PC's end survives between its openers
  std::string devicePath;
  std::atomic<bool> stop{false};
  std::thread server;
  ~State() {
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
  }
};

std::unique_ptr<PtyAmiga> PtyAmiga::Start(SimConfig config, std::string* error) {
  auto state = std::make_unique<State>();
  auto fail = [&](const char* step) -> std::unique_ptr<PtyAmiga> {
    if (error) *error = std::string(step) + ": " + std::strerror(errno);
    return nullptr;
  };
  state->master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (state->master < 0) return fail("posix_openpt");
  if (grantpt(state->master) != 0 || unlockpt(state->master) != 0) return fail("unlockpt");
  char name[128] = {};
  if (ptsname_r(state->master, name, sizeof name) != 0) return fail("ptsname");
  state->devicePath = name;
  state->slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (state->slave < 0) return fail(name);
  termios tio {};
  if (tcgetattr(state->slave, &tio) == 0) {
    cfmakeraw(&tio);
    // A standard code, not an arbitrary rate: openers that read the speed the
    // classic way (Wine's serial driver) know only those.
    cfsetspeed(&tio, B9600);
    tcsetattr(state->slave, TCSANOW, &tio);
  }
  if (config.baudRate != 9600) posix::SetArbitraryBaudRate(state->slave, config.baudRate);
  // In a TYPE mode the shell's command serves the line instead of the companion.
  std::shared_ptr<TypeCommand> type;
  if (!TypeCommand::OpenIfAsked(config, type, error)) return nullptr;

  State* raw = state.get();
  raw->server = StartServerThread([raw, type, config = std::move(config)]() mutable {
    MasterLink link(raw->master, raw->slave, raw->stop);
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

const std::string& PtyAmiga::DevicePath() const { return state_->devicePath; }

void PtyAmiga::Stop() {
  state_->stop = true;
  if (state_->server.joinable()) state_->server.join();
}

}  // namespace mivo::sim
