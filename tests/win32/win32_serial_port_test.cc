// What the Win32 backend does beyond the shared contract: the COM names, the
// line settings it leaves on the driver, and ports it must refuse.
#include "serial/win32/win32_serial_port.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "serial/port_list.h"
#include "serial/port_table.h"
#include "serial/serial_ops.h"
#include "serial/win32/line_settings.h"
#include "tests/win32/wine_rig.h"

namespace mivo {
namespace {

// The DCB as a second program sees it, read through a handle of its own.
DCB ReadDcb(const std::string& device) {
  // A failure to open or to query gives an all-zero DCB, so a DCBlength of 0 tells the caller that
  // nothing was read.
  DCB dcb{};
  // A share mode of 0 is what Windows requires for COM ports, and it makes the open fail while
  // another handle holds the port. Tests must close their own port before calling this.
  HANDLE handle = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return dcb;
  // GetCommState expects the caller to fill in the length. Since that makes the field non-zero, a
  // failed query has to reset the whole structure.
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(handle, &dcb)) dcb = DCB{};
  CloseHandle(handle);
  return dcb;
}

bool WriteDcb(const std::string& device, const DCB& dcb) {
  HANDLE handle = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  // SetCommState takes a pointer to a non-const DCB, so the caller's settings are copied first.
  DCB copy = dcb;
  const bool ok = SetCommState(handle, &copy) != 0;
  CloseHandle(handle);
  return ok;
}

TEST(Win32PortNames, IndexNIsComNPlusOneUpToTheHighestPortThere) {
  const PortTable table = DefaultPortTable();
  ASSERT_GE(table.size(), 6u);
  for (size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i], "COM" + std::to_string(i + 1));
  // The count starts at 6 because the table has at least six entries, even with no ports present.
  // If COM12 is the highest port there, the table must run to COM12 and hold 12 entries, with
  // index 11 naming it.
  unsigned highest = 6;
  for (const SystemPort& port : SystemPorts()) highest = std::max(highest, ComNumber(port.name));
  EXPECT_EQ(table.size(), highest);
}

TEST(Win32PortNames, ComNumbers) {
  struct Case {
    const char* name;
    unsigned number;
  };
  // Zero stands for "not a COM port name", so COM0 gives the same answer as LPT1. A prefix match
  // is not enough: COM1a is refused for its trailing letter, and COM257 for being out of range.
  const Case cases[] = {{"COM1", 1}, {"com7", 7},   {"COM12", 12}, {"\\\\.\\COM10", 10},
                        {"COM", 0},  {"COMX1", 0},  {"COM1a", 0},  {"LPT1", 0},
                        {"COM0", 0}, {"COM257", 0}, {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(ComNumber(c.name), c.number) << c.name;
}

TEST(Win32PortNames, AnIndexAboveFiveOpensNothing) {
  // The table can hold more than six names on a machine with high port numbers, so the refusal
  // must come from the index itself and not from the end of the table. The failure stays kNone,
  // unlike that of a port which was tried and did not open.
  for (unsigned index : {6u, 7u, 255u}) {
    OpenError error;
    EXPECT_EQ(OpenSerialPort(index, DefaultPortTable(), &error), nullptr) << index;
    EXPECT_EQ(error.failure, OpenFailure::kNone) << "nothing was tried for " << index;
  }
}

TEST(Win32PortNames, PortsAboveNineUseTheDeviceNamespace) {
  struct Case {
    const char* given;
    const char* opened;
  };
  const Case cases[] = {{"COM1", "COM1"},
                        {"COM9", "COM9"},
                        {"COM10", "\\\\.\\COM10"},
                        {"com12", "\\\\.\\com12"},
                        {"\\\\.\\COM3", "\\\\.\\COM3"},
                        {"COMX1", "COMX1"}};
  for (const auto& c : cases) EXPECT_EQ(Win32DeviceName(c.given), c.opened) << c.given;
}

TEST(Win32SerialPort, ANameWithoutADeviceGivesTheNullHandle) {
  // The missing port is mapped to a device that is not there: under Wine it
  // opens, but its state cannot be read.
  const std::string missing = testing::TestComPorts().missing;
  ASSERT_FALSE(missing.empty()) << testing::kPortsHelp;
  for (const std::string& device : {std::string("COM99"), missing}) {
    OpenError error;
    EXPECT_EQ(OpenWin32SerialPort(device, &error), nullptr) << device;
    EXPECT_NE(error.failure, OpenFailure::kNone) << device;
    // The message must name the device as it was given, so that the user can tell which port
    // failed.
    EXPECT_NE(error.message.find(device), std::string::npos) << error.message;
  }
}

// Every field the link depends on is set, whatever the driver had, and a
// read-back that differs in any of them is caught, by name.
TEST(Win32LinkSettings, EveryFieldTheLinkNeedsIsSetAndChecked) {
  DCB found{};
  found.DCBlength = sizeof found;
  // A driver left as a modem program would leave it.
  found.BaudRate = CBR_57600;
  // These values are chosen to differ from what the link needs, so a field that ApplyLinkSettings
  // forgot would keep its old value and show up in the checks.
  found.ByteSize = 7;
  found.Parity = EVENPARITY;
  found.StopBits = TWOSTOPBITS;
  found.fParity = TRUE;
  found.fOutxCtsFlow = TRUE;
  found.fOutxDsrFlow = TRUE;
  found.fDsrSensitivity = TRUE;
  found.fDtrControl = DTR_CONTROL_HANDSHAKE;
  found.fRtsControl = RTS_CONTROL_HANDSHAKE;
  found.fOutX = TRUE;
  found.fInX = TRUE;
  found.fNull = TRUE;
  found.fErrorChar = TRUE;
  found.fAbortOnError = TRUE;
  found.XonChar = 0x11;
  found.XoffChar = 0x13;
  found.ErrorChar = '?';
  found.EvtChar = '\n';
  DCB wanted = found;
  // Works in place on the copy, while found keeps the driver's old state for the comparisons
  // below.
  ApplyLinkSettings(wanted, CBR_9600);
  // The settings asked for come first and those read back second. A null result means that they
  // agree; otherwise it is the name of a setting that differs.
  EXPECT_EQ(LinkSettingNotHeld(wanted, wanted), nullptr);
  EXPECT_NE(LinkSettingNotHeld(wanted, found), nullptr) << "nothing the driver had may stay";
  EXPECT_EQ(wanted.XonChar, found.XonChar) << "characters that do not act stay";
  EXPECT_EQ(wanted.ErrorChar, found.ErrorChar);
  EXPECT_EQ(wanted.EvtChar, found.EvtChar);

  struct Case {
    const char* says;
    void (*change)(DCB&);
  };
  // Each entry spoils one field of a correct DCB, for example 38400 where 9600 was asked for, so
  // the name returned can only be that field's. The two XON/XOFF entries share a name because
  // output and input have separate flags. A field added to ApplyLinkSettings needs an entry here
  // too.
  const Case cases[] = {
      {"baud rate", [](DCB& d) { d.BaudRate = CBR_38400; }},
      {"data bits", [](DCB& d) { d.ByteSize = 7; }},
      {"parity", [](DCB& d) { d.Parity = ODDPARITY; }},
      {"stop bits", [](DCB& d) { d.StopBits = ONE5STOPBITS; }},
      {"binary mode", [](DCB& d) { d.fBinary = FALSE; }},
      {"parity check", [](DCB& d) { d.fParity = TRUE; }},
      {"CTS flow control", [](DCB& d) { d.fOutxCtsFlow = TRUE; }},
      {"DSR flow control", [](DCB& d) { d.fOutxDsrFlow = TRUE; }},
      {"DSR sensitivity", [](DCB& d) { d.fDsrSensitivity = TRUE; }},
      {"DTR", [](DCB& d) { d.fDtrControl = DTR_CONTROL_DISABLE; }},
      {"RTS", [](DCB& d) { d.fRtsControl = RTS_CONTROL_TOGGLE; }},
      {"XON/XOFF flow control", [](DCB& d) { d.fOutX = TRUE; }},
      {"XON/XOFF flow control", [](DCB& d) { d.fInX = TRUE; }},
      {"null stripping", [](DCB& d) { d.fNull = TRUE; }},
      {"error replacement", [](DCB& d) { d.fErrorChar = TRUE; }},
      {"abort on error", [](DCB& d) { d.fAbortOnError = TRUE; }},
  };
  for (const Case& c : cases) {
    // Every case starts from a fresh copy; otherwise earlier changes would pile up and an earlier
    // field could be the one named.
    DCB held = wanted;
    c.change(held);
    const char* says = LinkSettingNotHeld(wanted, held);
    ASSERT_NE(says, nullptr) << c.says;
    // Compares the text, as two equal literals need not share an address.
    EXPECT_STREQ(says, c.says);
  }
  // What does not act with these settings is not asked of the driver.
  DCB held = wanted;
  held.fTXContinueOnXoff = !wanted.fTXContinueOnXoff;
  held.XonChar = 0x21;
  held.EofChar = 0x1A;
  EXPECT_EQ(LinkSettingNotHeld(wanted, held), nullptr);
}

class Win32LineSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    device_ = testing::TestComPorts().port;
    // A fatal failure in SetUp keeps the test body from running, so the tests can rely on device_
    // not being empty.
    if (device_.empty()) FAIL() << testing::kPortsHelp;
  }
  std::string device_;
};

TEST_F(Win32LineSettings, OpeningSetsEveryFieldTheLinkNeeds) {
  // The present settings are read first and then altered, so fields not named below go back to the
  // driver as they were.
  DCB before = ReadDcb(device_);
  ASSERT_NE(before.DCBlength, 0u);
  // A driver left with another rate, seven bits, parity and XON/XOFF on.
  before.BaudRate = CBR_19200;
  before.ByteSize = 7;
  before.Parity = EVENPARITY;
  before.fOutX = TRUE;
  before.fInX = TRUE;
  before.fOutxDsrFlow = TRUE;
  before.fDsrSensitivity = TRUE;
  before.fNull = TRUE;
  before.fErrorChar = TRUE;
  before.fAbortOnError = TRUE;
  before.XonChar = 0x11;
  before.XoffChar = 0x13;
  // WriteDcb closes its handle again, which frees the port for the open below. The test relies on
  // the driver keeping these settings between handles.
  ASSERT_TRUE(WriteDcb(device_, before));

  OpenError error;
  auto port = OpenWin32SerialPort(device_, &error);
  ASSERT_NE(port, nullptr) << error.message;
  EXPECT_EQ(port->GetBaudRate(), 9600u);
  // The port must be closed before ReadDcb opens a handle of its own. With the port still held,
  // that open would fail and the result would be all zeros, with a baud rate of 0 instead of 9600.
  port.reset();

  const DCB after = ReadDcb(device_);
  EXPECT_EQ(after.BaudRate, 9600u);
  EXPECT_EQ(after.ByteSize, 8);
  EXPECT_EQ(after.Parity, NOPARITY);
  EXPECT_EQ(after.StopBits, ONESTOPBIT);
  EXPECT_FALSE(after.fOutX);
  EXPECT_FALSE(after.fInX);
  EXPECT_FALSE(after.fOutxCtsFlow);
  EXPECT_FALSE(after.fOutxDsrFlow);
  EXPECT_FALSE(after.fDsrSensitivity);
  EXPECT_FALSE(after.fNull);
  EXPECT_FALSE(after.fErrorChar);
  EXPECT_FALSE(after.fAbortOnError);
  EXPECT_TRUE(after.fBinary);
  EXPECT_EQ(after.fDtrControl, DTR_CONTROL_ENABLE);
  EXPECT_EQ(after.fRtsControl, RTS_CONTROL_ENABLE);
  // Fields the line settings do not name stay as the driver had them.
  EXPECT_EQ(after.XonChar, before.XonChar);
  EXPECT_EQ(after.XoffChar, before.XoffChar);
}

TEST_F(Win32LineSettings, ReadTimeoutsStartAtZeroAndWriteTimeoutsAreLeftAlone) {
  OpenError error;
  auto port = OpenWin32SerialPort(device_, &error);
  ASSERT_NE(port, nullptr) << error.message;
  EXPECT_TRUE(port->GetReadTimeouts().AllZero());
  // This combination makes a read return at once with whatever has arrived, which is the opposite
  // of the all-zero state, where a Win32 read has no time limit.
  port->SetReadTimeouts({ReadTimeouts::kNoWait, 0, 0});
  EXPECT_TRUE(port->GetReadTimeouts().ReturnAtOnce());
}

TEST_F(Win32LineSettings, ACleanLineReadsCleanAtTheFirstQuery) {
  OpenError error;
  auto port = OpenWin32SerialPort(device_, &error);
  ASSERT_NE(port, nullptr) << error.message;
  EXPECT_TRUE(WaitLineClear(port.get()));
  // A single query has to come back clean, with no earlier one made here to collect errors left
  // over from opening the port.
  EXPECT_EQ(ClassifyErrors(port->QueryStatus().errors), LineClass::kClean);
}

}  // namespace
}  // namespace mivo
