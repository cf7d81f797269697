// "mivo ports" as a user reads it, on a folder of fake devices.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "serial/posix/posix_serial_port.h"
#include "tests/support/fake_devices.h"
#include "tests/support/process.h"

namespace mivo {
namespace {

using testing::FakeDevices;
using testing::RunProcess;

// The name the kernel gives this process, as `ports` shows a holder.
std::string OwnName() {
  // The kernel keeps at most 15 characters of a name here and ends it with a newline, which
  // getline drops.
  std::ifstream comm("/proc/self/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

testing::ProcessResult Ports(const std::string& root) {
  return RunProcess({MIVO_BINARY, "ports", "--root", root});
}

TEST(MivoPorts, ShowsComOneToFiveWithNamesAdaptersAndStates) {
  FakeDevices fake;
  const std::string held = fake.AddDevice("ttyUSB0");
  fake.AddDevice("ttyUSB1");
  fake.AddDevice("ttyS0");
  fake.SetUartType("ttyS0", 4);
  // /dev/null is a character device but no terminal, so it still takes a COM number, and its row
  // reads "not a serial device".
  fake.AddDeviceTo("ttyACM0", "/dev/null");
  fake.MakeUsb("ttyUSB0", "0403", "6001", "FTDI", "FT232R USB UART");
  fake.MakeUsb("ttyUSB1", "067b", "2303", "Prolific Technology Inc.", "");
  fake.AddById("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "ttyUSB0");
  OpenError error;
  // The port stays open in this process until the test ends, so the row for ttyUSB0 must show this
  // process's own pid.
  auto holder = OpenPosixSerialPort(held, &error);
  ASSERT_NE(holder, nullptr) << error.message;

  const auto run = Ports(fake.root());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Rows don't follow the order of the AddDevice calls: ttyS0 was added before ttyACM0 but comes
  // after it, as COM4. The empty product name of ttyUSB1 leaves no trailing space.
  EXPECT_EQ(run.out,
            "COM1  /dev/ttyUSB0  busy, held by " + OwnName() + " (pid " + std::to_string(getpid()) +
                ")\n"
                "      by-id  /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0\n"
                "      usb    0403:6001 FTDI FT232R USB UART\n"
                "COM2  /dev/ttyUSB1  free\n"
                "      usb    067b:2303 Prolific Technology Inc.\n"
                "COM3  /dev/ttyACM0  not a serial device\n"
                "COM4  /dev/ttyS0  free\n");
}

// A mount in the background holds mivo's lock while the shell that started
// it (or any other program) may have the device open too: "busy" names the
// holder of the lock.
TEST(MivoPorts, BusyNamesTheProcessThatHoldsMivosLock) {
  FakeDevices fake;
  const std::string held = fake.AddDevice("ttyUSB0");
  // A plain open that doesn't go through OpenPosixSerialPort, so this process has the device open
  // without being the holder that is expected below.
  const int looker = open(held.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(looker, 0);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  // The child keeps the parent's process name, so OwnName() fits both and only the pid tells the
  // locker from the looker.
  const pid_t locker = fork();
  ASSERT_GE(locker, 0);
  if (locker == 0) {
    OpenError error;
    auto port = OpenPosixSerialPort(held, &error);
    const char byte = port ? 1 : 0;
    if (write(ready[1], &byte, 1) != 1) _exit(1);
    // Keeps the port open until the SIGKILL below. The child leaves through _exit so that it never
    // runs the parent's test code or the destructor of fake.
    pause();
    _exit(0);
  }
  char byte = 0;
  // Waits until the child has opened the port; without this, ports could run first and find the
  // device free.
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 1);
  const auto run = Ports(fake.root());
  // The child is ended and reaped before the check on the output, which was captured while it
  // still held the port.
  kill(locker, SIGKILL);
  waitpid(locker, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  close(looker);
  // rfind from position 0 can match only at the start, so this checks the first row and ignores
  // what follows.
  EXPECT_EQ(run.out.rfind("COM1  /dev/ttyUSB0  busy, held by " + OwnName() + " (pid " +
                              std::to_string(locker) + ")\n",
                          0),
            0u)
      << run.out;
}

TEST(MivoPorts, NamesTheDevicesBeyondComFive) {
  FakeDevices fake;
  // Makes ttyUSB0 to ttyUSB6: the first five fill COM1 to COM5, which leaves ttyUSB5 and ttyUSB6
  // for the last line.
  for (int i = 0; i < 7; ++i) fake.AddDevice("ttyUSB" + std::to_string(i));
  const auto run = Ports(fake.root());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("COM5  /dev/ttyUSB4  free\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("COM6"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\nbeyond COM5, for --port: /dev/ttyUSB5 /dev/ttyUSB6\n"),
            std::string::npos)
      << run.out;
}

TEST(MivoPorts, SaysWhenThereIsNoSerialDevice) {
  FakeDevices fake;
  const auto run = Ports(fake.root());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.rfind("no serial devices found", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("tcp:HOST:PORT"), std::string::npos) << run.out;
}

TEST(MivoPorts, PermissionDeniedNamesTheDialoutGroup) {
  FakeDevices fake;
  const std::string pty = fake.AddDevice("ttyUSB0");
  ASSERT_EQ(chmod(pty.c_str(), 0), 0);
  // Built here rather than through Ports() because the setpriv prefix may have to go in front.
  std::vector<std::string> argv = {MIVO_BINARY, "ports", "--root", fake.root()};
  // Root opens any device: run mivo as root without the powers that override
  // file permissions, as a user outside the dialout group would be.
  if (geteuid() == 0)
    argv.insert(argv.begin(),
                {"/usr/bin/setpriv", "--bounding-set=-dac_override,-dac_read_search", "--"});
  const auto run = RunProcess(argv);
  EXPECT_NE(run.out.find("COM1  /dev/ttyUSB0  permission denied; add your user to the dialout "
                         "group"),
            std::string::npos)
      << run.out << run.err;
}

}  // namespace
}  // namespace mivo
