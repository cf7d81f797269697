#include "serial/win32/win32_serial_port.h"

#include <windows.h>

#include <algorithm>
#include <cctype>

#include "serial/input_buffer.h"
#include "serial/output_drain.h"
#include "serial/serial_texts.h"
#include "serial/timed_read.h"
#include "serial/win32/line_settings.h"

namespace mivo {
namespace {

// A write or a drain that makes no progress for this long gives up (a short
// count) instead of holding the program on a stuck line.
constexpr uint32_t kStallMs = 10000;
// How long a wait idles, at most, where no event can wake it: a full input
// buffer (nothing is taken from the driver until the link reads).
constexpr uint32_t kIdleSliceMs = 100;
// A pending write is looked at this often for a cancel or a stall.
constexpr DWORD kWriteLookMs = 100;

// What a call on a COM port answers once its device has gone away: a USB
// adapter pulled out (access denied, bad command), or under Wine the
// pseudo-terminal behind the port closed (not ready). The handle stays, but
// nothing moves through it again.
bool DeviceGone(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_BAD_COMMAND || error == ERROR_NOT_READY;
}

// The port is opened for overlapped I/O so that every wait is on the
// driver's events with a time limit: a synchronous handle can only wait for
// an event for ever, and holds every other call while it does. Reads and
// writes still return only when done; the read time-outs are kept here and
// carried out over a driver that returns at once.
class Win32SerialPort final : public SerialPort, private TimedReadSource, private OutputQueue {
 public:
  explicit Win32SerialPort(HANDLE handle)
      : handle_(handle),
        ioDone_(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
        eventSeen_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~Win32SerialPort() override {
    CloseHandle(ioDone_);
    CloseHandle(eventSeen_);
    CloseHandle(handle_);
  }
  bool ready() const { return ioDone_ && eventSeen_; }

  LineStatus QueryStatus() override {
    LineStatus status;
    const COMSTAT stat = Clear();
    status.errors = pendingErrors_;
    status.queued = held_.size() + stat.cbInQue;
    pendingErrors_ = 0;
    return status;
  }

  uint32_t QueuedBytes() override { return held_.size() + Clear().cbInQue; }

  void PurgeInput() override {
    PurgeComm(handle_, PURGE_RXCLEAR);
    held_.Clear();
  }
  void PurgeOutput() override { PurgeComm(handle_, PURGE_TXCLEAR); }

  void DrainOutput() override {
    // FlushFileBuffers would wait for ever on a line that takes nothing, and
    // cannot be cancelled: the driver's output queue is watched instead.
    const DrainEnd end =
        DrainOutputQueue(*this, SystemClock(), kStallMs, [this] { return CancelWatched(); });
    if (end == DrainEnd::kUnknown) FlushFileBuffers(handle_);
  }

  uint32_t Read(uint8_t* dst, uint32_t count) override {
    return ReadWithTimeouts(*this, SystemClock(), timeouts_, dst, count);
  }

  uint32_t Write(const uint8_t* src, uint32_t count) override {
    Clock& clk = SystemClock();
    uint32_t done = 0;
    uint32_t lastProgressAt = clk.NowMs();
    while (done < count && !gone_) {
      // Pieces of about a second of line time: each one that goes out is
      // progress, also where the driver cannot tell its queue (Wine's).
      const uint32_t rate = rate_;
      const uint32_t piece = std::min(count - done, std::clamp(rate / 10, 64u, 65536u));
      bool stopped = false;
      const uint32_t moved = WritePiece(src + done, piece, rate, lastProgressAt, &stopped);
      done += moved;
      if (moved > 0) lastProgressAt = clk.NowMs();
      if (stopped || moved == 0) break;
    }
    return done;
  }

  bool SetBaudRate(uint32_t rate) override {
    const DCB before = ReadState();
    if (before.DCBlength == 0) return false;
    DCB dcb = before;
    dcb.BaudRate = rate;
    if (!SetCommState(handle_, &dcb)) return false;
    // A driver may take a rate it cannot make and keep another (Wine: 31,200
    // reads back as 38,400): that is a refusal too.
    if (ReadState().BaudRate == rate) {
      rate_ = rate;
      return true;
    }
    DCB old = before;
    SetCommState(handle_, &old);
    return false;
  }

  uint32_t GetBaudRate() override { return ReadState().BaudRate; }

  void SetReadTimeouts(const ReadTimeouts& timeouts) override { timeouts_ = timeouts; }
  ReadTimeouts GetReadTimeouts() override { return timeouts_; }

  void WaitForInput(uint32_t queued, uint32_t ms) override {
    if (ms == 0) return;
    HoldAvailable();
    if (QueuedBytes() > queued) return;
    Clock& clk = SystemClock();
    const uint32_t start = clk.NowMs();
    for (;;) {
      const uint32_t elapsed = ElapsedMs(start, clk.NowMs());
      if (elapsed >= ms || gone_) return;
      AwaitInput(ms - elapsed);
      // A wake may be for bytes that came before the wait began.
      HoldAvailable();
      if (QueuedBytes() > queued) return;
    }
  }

  bool LineGone() override { return gone_; }

  Clock& clock() override { return SystemClock(); }

 private:
  // TimedReadSource: what the port holds, then what the driver has.
  uint32_t ReadNow(uint8_t* dst, uint32_t count) override {
    HoldAvailable();
    return held_.Take(dst, count);
  }
  void AwaitInput(uint32_t ms) override {
    if (held_.full() || gone_) {
      // Nothing more is taken from the driver until the link reads.
      Sleep(std::min(ms, kIdleSliceMs));
      return;
    }
    AwaitEvent(EV_RXCHAR, ms);
  }
  // Both the reads and the drain end once the device has gone.
  bool Ended() override { return gone_; }

  // OutputQueue: the driver's unsent bytes, and its "sent the last one" event.
  bool Unsent(uint32_t* count) override {
    DWORD errors = 0;
    COMSTAT stat{};
    if (!ClearCommError(handle_, &errors, &stat)) {
      Failed(GetLastError());
      return false;
    }
    pendingErrors_ |= errors;
    *count = stat.cbOutQue;
    return true;
  }
  void AwaitSent(uint32_t, uint32_t ms) override { AwaitEvent(EV_TXEMPTY, ms); }

  // Moves what the driver holds into the port's own buffer, as far as it has
  // room: the rest stays in the driver's queue.
  void HoldAvailable() {
    if (gone_) return;
    const uint32_t waiting = std::min<uint32_t>(Clear().cbInQue, held_.room());
    if (waiting == 0) return;
    // The driver returns at once (see OpenWin32SerialPort), and these bytes
    // are there already.
    held_.Added(Transfer(false, held_.Space(), waiting, INFINITE));
  }

  // One overlapped ReadFile or WriteFile, waited for up to `ms` (INFINITE:
  // until done); one not done by then is cancelled. Gives the bytes moved.
  uint32_t Transfer(bool write, void* data, uint32_t count, DWORD ms) {
    OVERLAPPED io{};
    io.hEvent = ioDone_;
    ResetEvent(ioDone_);
    DWORD moved = 0;
    const BOOL done = write ? WriteFile(handle_, data, count, &moved, &io)
                            : ReadFile(handle_, data, count, &moved, &io);
    if (done) return moved;
    const DWORD error = GetLastError();
    if (error != ERROR_IO_PENDING) {
      Failed(error);
      return 0;
    }
    if (WaitForSingleObject(ioDone_, ms) != WAIT_OBJECT_0) CancelIo(handle_);
    moved = 0;
    if (!GetOverlappedResult(handle_, &io, &moved, TRUE) &&
        GetLastError() != ERROR_OPERATION_ABORTED) {
      Failed(GetLastError());
    }
    return moved;
  }

  // One piece of a write, looked at every kWriteLookMs. It stops at the stall
  // (counted from `lastProgressAt`, moved on while the driver's queue
  // shrinks) and on a cancel, but a cancel stops only a piece that the line
  // does not take: one past its time on the line at `rate` with the queue
  // still for a look. Bytes that flow go out whole, so the far end never gets
  // part of a block with the next word after it. A stopped piece sets
  // `stopped` and gives what went out.
  uint32_t WritePiece(const uint8_t* src, uint32_t count, uint32_t rate, uint32_t lastProgressAt,
                      bool* stopped) {
    OVERLAPPED io{};
    io.hEvent = ioDone_;
    ResetEvent(ioDone_);
    DWORD moved = 0;
    if (WriteFile(handle_, src, count, &moved, &io)) return moved;
    const DWORD error = GetLastError();
    if (error != ERROR_IO_PENDING) {
      Failed(error);
      return 0;
    }
    Clock& clk = SystemClock();
    const uint32_t startedAt = clk.NowMs();
    const uint64_t lineMs = uint64_t{count} * 10 * 1000 / std::max(rate, 1u);
    uint32_t lastDropAt = startedAt;
    uint32_t unsent = UINT32_MAX;
    while (WaitForSingleObject(ioDone_, kWriteLookMs) == WAIT_TIMEOUT) {
      const uint32_t now = clk.NowMs();
      uint32_t queued = 0;
      if (Unsent(&queued) && queued < unsent) {
        if (unsent != UINT32_MAX) lastProgressAt = lastDropAt = now;
        unsent = queued;
      }
      const bool notTaken = ElapsedMs(startedAt, now) > lineMs + kWriteLookMs &&
                            ElapsedMs(lastDropAt, now) >= kWriteLookMs;
      if (gone_ || (notTaken && CancelWatched()) || ElapsedMs(lastProgressAt, now) >= kStallMs) {
        CancelIo(handle_);
        *stopped = true;
        break;
      }
    }
    moved = 0;
    if (!GetOverlappedResult(handle_, &io, &moved, TRUE) &&
        GetLastError() != ERROR_OPERATION_ABORTED) {
      Failed(GetLastError());
    }
    return moved;
  }

  // Waits up to `ms` for one of `mask`'s events on the port. A wait that the
  // time ends is taken back (a new mask ends it) before it returns.
  void AwaitEvent(DWORD mask, uint32_t ms) {
    if (mask != mask_) {
      if (!SetCommMask(handle_, mask)) {
        Failed(GetLastError());
        Sleep(std::min(ms, kIdleSliceMs));
        return;
      }
      mask_ = mask;
    }
    OVERLAPPED io{};
    io.hEvent = eventSeen_;
    ResetEvent(eventSeen_);
    DWORD events = 0;
    if (WaitCommEvent(handle_, &events, &io)) return;
    const DWORD error = GetLastError();
    if (error != ERROR_IO_PENDING) {
      // No event to wait on: idle instead of spinning.
      Failed(error);
      Sleep(std::min(ms, kIdleSliceMs));
      return;
    }
    if (WaitForSingleObject(eventSeen_, ms) != WAIT_OBJECT_0) {
      SetCommMask(handle_, mask_);
      if (WaitForSingleObject(eventSeen_, 1000) != WAIT_OBJECT_0) CancelIo(handle_);
    }
    DWORD ignored = 0;
    if (!GetOverlappedResult(handle_, &io, &ignored, TRUE) &&
        GetLastError() != ERROR_OPERATION_ABORTED) {
      Failed(GetLastError());
    }
  }

  void Failed(DWORD error) {
    if (DeviceGone(error)) gone_ = true;
  }

  // ClearCommError clears the error word it reports; what a look at the queue
  // alone took is kept for the next QueryStatus.
  COMSTAT Clear() {
    DWORD errors = 0;
    COMSTAT stat{};
    if (ClearCommError(handle_, &errors, &stat)) {
      pendingErrors_ |= errors;
    } else {
      Failed(GetLastError());
    }
    return stat;
  }

  // The DCB as the driver holds it; DCBlength 0 when it cannot be read.
  DCB ReadState() {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle_, &dcb)) dcb = DCB{};
    return dcb;
  }

  HANDLE handle_;
  HANDLE ioDone_;             // the end of a read or a write
  HANDLE eventSeen_;          // the end of a WaitCommEvent
  DWORD mask_ = 0;            // the events the driver reports now
  InputBuffer held_;          // read from the driver, not yet by the link
  uint32_t rate_ = CBR_9600;  // as opening sets it; only SetBaudRate changes it
  ReadTimeouts timeouts_;
  uint32_t pendingErrors_ = 0;
  bool gone_ = false;
};

std::unique_ptr<SerialPort> Refuse(const std::string& device, DWORD code, OpenError* out) {
  if (!out) return nullptr;
  const char* reason = nullptr;
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      out->failure = OpenFailure::kNoSuchDevice;
      reason = texts::kPortNoSuchDevice;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      // A COM port that another program holds answers "access denied".
      out->failure = OpenFailure::kBusy;
      reason = texts::kPortBusy;
      break;
    default:
      out->failure = OpenFailure::kNotSerial;
      reason = texts::kPortNotSerial;
      break;
  }
  out->message = device + ": " + reason;
  return nullptr;
}

}  // namespace

std::string Win32DeviceName(const std::string& device) {
  if (device.size() > 4 && (device[0] == 'C' || device[0] == 'c') &&
      (device[1] == 'O' || device[1] == 'o') && (device[2] == 'M' || device[2] == 'm') &&
      std::all_of(device.begin() + 3, device.end(),
                  [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; })) {
    return "\\\\.\\" + device;
  }
  return device;
}

std::unique_ptr<SerialPort> OpenWin32SerialPort(const std::string& device, OpenError* error) {
  const std::string name = Win32DeviceName(device);
  HANDLE handle = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Refuse(device, GetLastError(), error);
  auto refuseAndClose = [&](DWORD code) {
    CloseHandle(handle);
    return Refuse(device, code, error);
  };

  DCB found{};
  found.DCBlength = sizeof found;
  // A device whose state cannot be read is not a usable port (Wine opens a
  // COM name mapped to a missing device and fails here).
  if (!GetCommState(handle, &found)) {
    const DWORD code = GetLastError();
    return refuseAndClose(code == ERROR_FILE_NOT_FOUND ? code : ERROR_INVALID_FUNCTION);
  }
  // A line the driver does not set as asked would lose or hold bytes later,
  // with nothing to tell why: the port is refused now, naming the setting.
  DCB wanted = found;
  ApplyLinkSettings(wanted, CBR_9600);
  DCB set = wanted;
  DCB held{};
  held.DCBlength = sizeof held;
  const char* notHeld = "baud rate";
  if (SetCommState(handle, &set) && GetCommState(handle, &held)) {
    notHeld = LinkSettingNotHeld(wanted, held);
  }
  if (notHeld) {
    CloseHandle(handle);
    if (error) {
      error->failure = OpenFailure::kOther;
      error->message = device + ": " + texts::kPortSettingRefused + notHeld;
    }
    return nullptr;
  }
  // The driver's reads return at once with what is there; the read
  // time-outs the link sets are carried out by the port itself.
  COMMTIMEOUTS timeouts{};
  GetCommTimeouts(handle, &timeouts);  // the write time-outs stay as they are
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = 0;
  timeouts.ReadTotalTimeoutConstant = 0;
  if (!SetCommTimeouts(handle, &timeouts)) return refuseAndClose(ERROR_INVALID_FUNCTION);

  auto port = std::make_unique<Win32SerialPort>(handle);
  if (!port->ready()) {
    if (error) {
      error->failure = OpenFailure::kOther;
      error->message = device + ": out of system resources";
    }
    return nullptr;
  }
  return port;
}

}  // namespace mivo
