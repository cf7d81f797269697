#include <gtest/gtest.h>
#include <unistd.h>

#include "serial/port_table.h"
#include "serial/posix/posix_serial_port.h"
#include "serial/serial_ops.h"
#include "tests/support/pty_pair.h"

namespace mivo {
namespace {

using testing::PtyPair;

TEST(PosixSerialPort, ASecondOpenerIsRefusedAsBusyEvenAsRoot) {
  PtyPair pair;
  OpenError error;
  auto first = OpenPosixSerialPort(pair.slavePath(), &error);
  ASSERT_NE(first, nullptr) << error.message;

  OpenError second;
  EXPECT_EQ(OpenPosixSerialPort(pair.slavePath(), &second), nullptr);
  EXPECT_EQ(second.failure, OpenFailure::kBusy);
  EXPECT_NE(second.message.find("busy"), std::string::npos) << second.message;

  first.reset();
  auto again = OpenPosixSerialPort(pair.slavePath(), &error);
  EXPECT_NE(again, nullptr) << "closing must give the device back: " << error.message;
}

TEST(PosixSerialPort, SaysWhyADeviceCannotBeOpened) {
  struct Case {
    std::string path;
    OpenFailure failure;
    const char* says;
  };
  const Case cases[] = {
      {"/dev/mivo-no-such-device", OpenFailure::kNoSuchDevice, "no such device"},
      {"/dev/null", OpenFailure::kNotSerial, "not a serial device"},
  };
  for (const auto& c : cases) {
    OpenError error;
    EXPECT_EQ(OpenPosixSerialPort(c.path, &error), nullptr) << c.path;
    EXPECT_EQ(error.failure, c.failure) << c.path;
    EXPECT_NE(error.message.find(c.path), std::string::npos) << error.message;
    EXPECT_NE(error.message.find(c.says), std::string::npos) << error.message;
  }
}

TEST(PosixSerialPort, PermissionDeniedNamesTheDialoutGroup) {
  if (geteuid() == 0) GTEST_SKIP() << "root opens any device";
  PtyPair pair;
  ASSERT_EQ(chmod(pair.slavePath().c_str(), 0), 0);
  OpenError error;
  EXPECT_EQ(OpenPosixSerialPort(pair.slavePath(), &error), nullptr);
  EXPECT_EQ(error.failure, OpenFailure::kPermissionDenied);
  EXPECT_NE(error.message.find("dialout"), std::string::npos) << error.message;
}

TEST(PosixSerialPort, PseudoTerminalReadsCleanAndTakesModemLineFailures) {
  PtyPair pair;
  OpenError error;
  auto port = OpenPosixSerialPort(pair.slavePath(), &error);
  ASSERT_NE(port, nullptr) << error.message;
  EXPECT_EQ(port->QueryStatus().errors, 0u);
  EXPECT_TRUE(WaitLineClear(port.get()));
}

TEST(OpenSerialPort, IndicesAboveFiveOpenNothing) {
  PtyPair pair;
  const PortTable table(7, pair.slavePath());
  for (unsigned index : {6u, 7u, 100u}) {
    OpenError error;
    EXPECT_EQ(OpenSerialPort(index, table, &error), nullptr);
    EXPECT_EQ(error.failure, OpenFailure::kNone) << "nothing is even tried at " << index;
  }
  EXPECT_NE(OpenSerialPort(5, PortTable(6, pair.slavePath())), nullptr);
}

TEST(OpenSerialPort, IndexWithoutADeviceIsRefused) {
  OpenError error;
  EXPECT_EQ(OpenSerialPort(2, PortTable{"/dev/a", "/dev/b"}, &error), nullptr);
  EXPECT_EQ(error.failure, OpenFailure::kNoSuchDevice);
  EXPECT_NE(error.message.find("COM3"), std::string::npos) << error.message;
}

TEST(PortTable, ANamedDeviceBecomesCom1) {
  const PortTable table = PortTableWith("/dev/pts/9", {"/dev/ttyUSB0", "/dev/pts/9", "/dev/ttyS0"});
  EXPECT_EQ(table, (PortTable{"/dev/pts/9", "/dev/ttyUSB0", "/dev/ttyS0"}));
}

}  // namespace
}  // namespace mivo
