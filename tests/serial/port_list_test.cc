// The port table of "mivo ports" on a folder of fake devices: the order of
// COM1 to COM5, stable names, USB adapters and the state of each device.
#include "serial/port_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "serial/open_port.h"
#include "serial/posix/posix_serial_port.h"
#include "tests/support/fake_devices.h"

namespace mivo {
namespace {

using testing::FakeDevices;

constexpr char kFtdiId[] = "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";

// Keeps the device column alone, so that the order of the rows is asserted as one list before a
// test indexes into them.
std::vector<std::string> Devices(const std::vector<PortInfo>& rows) {
  std::vector<std::string> devices;
  for (const auto& row : rows) devices.push_back(row.device);
  return devices;
}

TEST(PortTableUnder, UsbThenAcmThenUartsThatAreThereInNumberOrder) {
  FakeDevices fake;
  for (const char* name : {"ttyS0", "ttyS1", "ttyS2", "ttyACM0", "ttyUSB10", "ttyUSB2"})
    fake.AddDevice(name);
  fake.SetUartType("ttyS0", 0);  // a node without a UART behind it
  fake.SetUartType("ttyS1", 4);
  // ttyS2: no type at all, as for a node the kernel knows nothing of
  const PortTable table = PortTableUnder(fake.root());
  // The devices were added out of order, so the order here is the table's own. ttyUSB2 comes
  // before ttyUSB10 because the numbers are compared as numbers; as text, 10 would come first.
  // ttyS0 and ttyS2 have no UART to show and drop out.
  const PortTable expected = {fake.root() + "/dev/ttyUSB2", fake.root() + "/dev/ttyUSB10",
                              fake.root() + "/dev/ttyACM0", fake.root() + "/dev/ttyS1"};
  EXPECT_EQ(table, expected);
}

TEST(DescribePorts, NamesStableNamesAndUsbAdapters) {
  FakeDevices fake;
  fake.AddDevice("ttyUSB0");
  fake.AddDevice("ttyACM0");
  fake.AddDevice("ttyS0");
  fake.SetUartType("ttyS0", 4);
  fake.MakeUsb("ttyUSB0", "0403", "6001", "FTDI", "FT232R USB UART");
  fake.MakeUsb("ttyACM0", "2341", "0043", "", "");
  fake.AddById(kFtdiId, "ttyUSB0");
  // The table's paths begin with the fake root; given that root as well, DescribePorts shows the
  // names without it, as /dev/ttyUSB0.
  const auto rows = DescribePorts(PortTableUnder(fake.root()), fake.root());
  ASSERT_EQ(Devices(rows),
            (std::vector<std::string>{"/dev/ttyUSB0", "/dev/ttyACM0", "/dev/ttyS0"}));

  EXPECT_EQ(rows[0].byId, std::string("/dev/serial/by-id/") + kFtdiId);
  EXPECT_EQ(rows[0].usbVendorId, "0403");
  EXPECT_EQ(rows[0].usbProductId, "6001");
  EXPECT_EQ(rows[0].usbMaker, "FTDI");
  EXPECT_EQ(rows[0].usbProduct, "FT232R USB UART");

  EXPECT_EQ(rows[1].byId, "");
  EXPECT_EQ(rows[1].usbVendorId, "2341");
  EXPECT_EQ(rows[1].usbProductId, "0043");
  EXPECT_EQ(rows[1].usbMaker, "");

  EXPECT_EQ(rows[2].usbVendorId, "");  // an on-board UART
  for (const auto& row : rows) EXPECT_EQ(PortStateText(row), "free") << row.device;
}

TEST(DescribePorts, StopsAtCom5) {
  FakeDevices fake;
  for (int i = 0; i < 7; ++i) fake.AddDevice("ttyUSB" + std::to_string(i));
  const auto rows = DescribePorts(PortTableUnder(fake.root()), fake.root());
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[4].device, "/dev/ttyUSB4");
}

TEST(DescribePorts, BusyWithItsHolderPermissionDeniedAndNotSerial) {
  FakeDevices fake;
  const std::string busyPty = fake.AddDevice("ttyUSB0");
  fake.AddDevice("ttyUSB1");
  fake.AddDevice("ttyACM0");
  fake.AddDeviceTo("ttyACM1", "/dev/null");
  OpenError error;
  // The device stays taken for as long as this pointer lives, so it has to outlast the listing
  // below.
  auto holder = OpenPosixSerialPort(busyPty, &error);  // another program, as it were
  ASSERT_NE(holder, nullptr) << error.message;

  // Root opens every device, so the permission check is the one thing played.
  const std::string denied = fake.root() + "/dev/ttyACM0";
  // Refuses one device and really opens the others. The probe is given the table's path with the
  // fake root in front, not the shortened name of the row, so the comparison has to use the full
  // path.
  const auto probe = [&](const std::string& path) {
    if (path != denied) return ProbeByOpening(path);
    return OpenError{OpenFailure::kPermissionDenied, path + ": permission denied"};
  };
  const auto rows = DescribePorts(PortTableUnder(fake.root()), fake.root(), probe);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].open.failure, OpenFailure::kBusy);
  // The holder is this very process, so the text depends on the test binary being named
  // serial_tests as well as on its pid.
  EXPECT_EQ(rows[0].holder, "serial_tests (pid " + std::to_string(getpid()) + ")");
  EXPECT_EQ(PortStateText(rows[0]), "busy, held by " + rows[0].holder);
  EXPECT_EQ(PortStateText(rows[1]), "free");
  EXPECT_EQ(PortStateText(rows[2]),
            "permission denied; add your user to the dialout group "
            "(sudo adduser $USER dialout) and log in again");
  EXPECT_EQ(PortStateText(rows[3]), "not a serial device");

  // The state is probed anew by each listing: with the holder closed, the same device turns from
  // busy to free.
  holder.reset();
  EXPECT_EQ(PortStateText(DescribePorts(PortTableUnder(fake.root()), fake.root())[0]), "free");
}

TEST(DescribePorts, BusyWithoutAVisibleHolderSaysSo) {
  PortInfo info;
  info.open.failure = OpenFailure::kBusy;
  EXPECT_EQ(PortStateText(info), "busy, another program holds it");
}

TEST(PortNames, AByIdNameIsTheDeviceItLeadsTo) {
  FakeDevices fake;
  fake.AddDevice("ttyUSB0");
  fake.AddDevice("ttyUSB1");
  fake.AddById(kFtdiId, "ttyUSB1");
  const std::string dev = fake.root() + "/dev";
  // A by-id name becomes the path of the link, not of the device behind it, and a bare device name
  // gets the folder in front. A full path, a tcp: name and a name that matches nothing come back
  // unchanged.
  EXPECT_EQ(ResolvePortName(kFtdiId, dev), dev + "/serial/by-id/" + kFtdiId);
  EXPECT_EQ(ResolvePortName("ttyUSB0", dev), dev + "/ttyUSB0");
  EXPECT_EQ(ResolvePortName("/dev/ttyUSB0", dev), "/dev/ttyUSB0");
  EXPECT_EQ(ResolvePortName("tcp:localhost:1234", dev), "tcp:localhost:1234");
  EXPECT_EQ(ResolvePortName("ttyNothing", dev), "ttyNothing");

  // Given as COM1 by its stable name, the adapter is not listed a second time.
  const std::string byId = dev + "/serial/by-id/" + kFtdiId;
  // The link leads to ttyUSB1, so that entry is dropped although its text differs from the link's
  // path: the two are matched by where they lead.
  const PortTable table = PortTableWith(byId, PortTableUnder(fake.root()));
  EXPECT_EQ(table, (PortTable{byId, dev + "/ttyUSB0"}));
  OpenError error;
  EXPECT_NE(OpenSerialPort(0, table, &error), nullptr) << error.message;
}

}  // namespace
}  // namespace mivo
