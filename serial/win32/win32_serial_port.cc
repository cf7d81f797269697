#include "serial/win32/win32_serial_port.h"

#include <windows.h>

#include <algorithm>
#include <cctype>

#include "serial/serial_texts.h"

namespace mivo {
namespace {

// Longest single idle of WaitForInput: the driver has no "more than n bytes"
// event for a synchronous handle, so the queue is looked at this often.
constexpr DWORD kInputLookMs = 1;

// What a call on a COM port answers once its device has gone away: a USB
// adapter pulled out (access denied, bad command), or under Wine the
// pseudo-terminal behind the port closed (not ready). The handle stays, but
// nothing moves through it again.
bool DeviceGone(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_BAD_COMMAND || error == ERROR_NOT_READY;
}

class Win32SerialPort final : public SerialPort {
 public:
  explicit Win32SerialPort(HANDLE handle) : handle_(handle) {}
  ~Win32SerialPort() override { CloseHandle(handle_); }

  LineStatus QueryStatus() override {
    LineStatus status;
    const COMSTAT stat = Clear();
    status.errors = pendingErrors_;
    status.queued = stat.cbInQue;
    pendingErrors_ = 0;
    return status;
  }

  uint32_t QueuedBytes() override { return Clear().cbInQue; }

  void PurgeInput() override { PurgeComm(handle_, PURGE_RXCLEAR); }
  void PurgeOutput() override { PurgeComm(handle_, PURGE_TXCLEAR); }
  void DrainOutput() override { FlushFileBuffers(handle_); }

  uint32_t Read(uint8_t* dst, uint32_t count) override {
    DWORD got = 0;
    if (count > 0 && !ReadFile(handle_, dst, count, &got, nullptr)) Failed();
    return got;
  }

  uint32_t Write(const uint8_t* src, uint32_t count) override {
    uint32_t done = 0;
    while (done < count) {
      DWORD moved = 0;
      if (!WriteFile(handle_, src + done, count - done, &moved, nullptr)) {
        Failed();
        break;
      }
      if (moved == 0) break;
      done += moved;
    }
    return done;
  }

  bool SetBaudRate(uint32_t rate) override {
    DCB dcb = ReadState();
    if (dcb.DCBlength == 0) return false;
    dcb.BaudRate = rate;
    return SetCommState(handle_, &dcb) != 0;
  }

  uint32_t GetBaudRate() override { return ReadState().BaudRate; }

  void SetReadTimeouts(const ReadTimeouts& timeouts) override {
    COMMTIMEOUTS t{};
    GetCommTimeouts(handle_, &t);  // the write time-outs stay as they are
    t.ReadIntervalTimeout = timeouts.intervalMs;
    t.ReadTotalTimeoutMultiplier = timeouts.totalMultiplierMs;
    t.ReadTotalTimeoutConstant = timeouts.totalConstantMs;
    SetCommTimeouts(handle_, &t);
  }

  ReadTimeouts GetReadTimeouts() override {
    COMMTIMEOUTS t{};
    GetCommTimeouts(handle_, &t);
    return {t.ReadIntervalTimeout, t.ReadTotalTimeoutMultiplier, t.ReadTotalTimeoutConstant};
  }

  void WaitForInput(uint32_t queued, uint32_t ms) override {
    Clock& clk = SystemClock();
    const uint32_t start = clk.NowMs();
    while (QueuedBytes() <= queued && !gone_ && ElapsedMs(start, clk.NowMs()) < ms) {
      Sleep(kInputLookMs);
    }
  }

  bool LineGone() override { return gone_; }

  Clock& clock() override { return SystemClock(); }

 private:
  void Failed() {
    if (DeviceGone(GetLastError())) gone_ = true;
  }

  // ClearCommError clears the error word it reports; what a look at the queue
  // alone took is kept for the next QueryStatus.
  COMSTAT Clear() {
    DWORD errors = 0;
    COMSTAT stat{};
    if (ClearCommError(handle_, &errors, &stat)) {
      pendingErrors_ |= errors;
    } else {
      Failed();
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
  HANDLE handle = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Refuse(device, GetLastError(), error);

  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  // A device whose state cannot be read is not a usable port (Wine opens a
  // COM name mapped to a missing device and fails here).
  if (!GetCommState(handle, &dcb)) {
    const DWORD code = GetLastError();
    CloseHandle(handle);
    return Refuse(device, code == ERROR_FILE_NOT_FOUND ? code : ERROR_INVALID_FUNCTION, error);
  }
  dcb.BaudRate = CBR_9600;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.fAbortOnError = FALSE;
  // XON and XOFF are ordinary bytes of a binary transfer: a driver that left
  // software flow control on would swallow them.
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  SetCommState(handle, &dcb);

  auto port = std::make_unique<Win32SerialPort>(handle);
  port->SetReadTimeouts({});
  return port;
}

}  // namespace mivo
