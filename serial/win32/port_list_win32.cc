// The COM ports of a Windows machine. The SERIALCOMM key of the registry
// names every serial port a driver has made (Wine writes it too); the Ports
// device class of SetupAPI adds what Device Manager shows: the friendly name
// ("USB Serial Port (COM7)") and, for a USB adapter, its hardware ID
// ("USB\VID_0403&PID_6001").
#include <windows.h>
// after windows.h
#include <setupapi.h>

#include <algorithm>
#include <cctype>
#include <cwctype>
#include <map>

#include "serial/port_list.h"
#include "serial/port_table.h"
#include "serial/win32/win32_serial_port.h"

namespace mivo {
namespace {

// GUID_DEVCLASS_PORTS: serial and parallel ports.
const GUID kPortsClass = {
    0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

std::string Narrow(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size,
                      nullptr, nullptr);
  return text;
}

// A string value as the registry or SetupAPI gives it: up to its first NUL.
std::wstring UpToNul(const std::wstring& text) { return text.substr(0, text.find(L'\0')); }

// SERIALCOMM: device name ("\Device\Serial0") to port name ("COM1").
std::map<unsigned, PortInfo> RegisteredPorts() {
  std::map<unsigned, PortInfo> ports;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    return ports;
  }
  for (DWORD index = 0;; ++index) {
    wchar_t name[256] = {};
    DWORD nameLength = 256;
    wchar_t data[256] = {};
    DWORD dataBytes = sizeof data - sizeof(wchar_t);
    DWORD type = 0;
    const LONG result = RegEnumValueW(key, index, name, &nameLength, nullptr, &type,
                                      reinterpret_cast<BYTE*>(data), &dataBytes);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result != ERROR_SUCCESS || type != REG_SZ) continue;
    const std::string port = Narrow(UpToNul(std::wstring(data, dataBytes / sizeof(wchar_t))));
    const unsigned number = ComNumber(port);
    if (number == 0) continue;
    PortInfo& info = ports[number];
    info.path = "COM" + std::to_string(number);
    info.device = Narrow(std::wstring(name, nameLength));
  }
  RegCloseKey(key);
  return ports;
}

std::wstring DeviceText(HDEVINFO devices, SP_DEVINFO_DATA& device, DWORD property) {
  wchar_t text[1024] = {};
  DWORD type = 0;
  if (!SetupDiGetDeviceRegistryPropertyW(devices, &device, property, &type,
                                         reinterpret_cast<BYTE*>(text),
                                         sizeof text - 2 * sizeof(wchar_t), nullptr)) {
    return {};
  }
  return std::wstring(text, sizeof text / sizeof(wchar_t) - 2);  // a multi-string keeps its NULs
}

// "USB\VID_0403&PID_6001&REV_0600": the four hex digits after `field`.
std::string HardwareIdField(const std::wstring& ids, const wchar_t* field) {
  std::wstring upper(ids);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
  const size_t at = upper.find(field);
  if (at == std::wstring::npos || at + wcslen(field) + 4 > upper.size()) return {};
  std::string digits = Narrow(upper.substr(at + wcslen(field), 4));
  std::transform(digits.begin(), digits.end(), digits.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return digits;
}

// What Device Manager shows of each port, by COM number.
void AddDeviceNames(std::map<unsigned, PortInfo>& ports) {
  HDEVINFO devices = SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
  if (devices == INVALID_HANDLE_VALUE) return;
  for (DWORD index = 0;; ++index) {
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    if (!SetupDiEnumDeviceInfo(devices, index, &device)) break;
    HKEY key = SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) continue;
    wchar_t name[64] = {};
    DWORD bytes = sizeof name - sizeof(wchar_t);
    DWORD type = 0;
    const bool named = RegQueryValueExW(key, L"PortName", nullptr, &type,
                                        reinterpret_cast<BYTE*>(name), &bytes) == ERROR_SUCCESS &&
                       type == REG_SZ;
    RegCloseKey(key);
    const unsigned number = named ? ComNumber(Narrow(UpToNul(name))) : 0;
    if (number == 0) continue;  // a parallel port
    PortInfo& info = ports[number];
    info.path = "COM" + std::to_string(number);
    info.friendlyName = Narrow(UpToNul(DeviceText(devices, device, SPDRP_FRIENDLYNAME)));
    const std::wstring ids = DeviceText(devices, device, SPDRP_HARDWAREID);
    if (ids.rfind(L"USB\\", 0) == 0 || ids.find(L"VID_") != std::wstring::npos) {
      info.usbVendorId = HardwareIdField(ids, L"VID_");
      info.usbProductId = HardwareIdField(ids, L"PID_");
      info.usbMaker = Narrow(UpToNul(DeviceText(devices, device, SPDRP_MFG)));
    }
  }
  SetupDiDestroyDeviceInfoList(devices);
}

// "USB Serial Port (COM7)" names its port again at the end: the name alone.
std::string WithoutPortName(const std::string& friendly, const std::string& port) {
  const std::string suffix = " (" + port + ")";
  if (friendly.size() > suffix.size() &&
      friendly.compare(friendly.size() - suffix.size(), suffix.size(), suffix) == 0) {
    return friendly.substr(0, friendly.size() - suffix.size());
  }
  return friendly;
}

}  // namespace

unsigned ComNumber(const std::string& name) {
  std::string bare = name;
  if (bare.rfind("\\\\.\\", 0) == 0) bare.erase(0, 4);
  if (bare.size() < 4 || bare.size() > 6) return 0;
  for (size_t i = 0; i < 3; ++i) {
    if (std::toupper(static_cast<unsigned char>(bare[i])) != "COM"[i]) return 0;
  }
  unsigned number = 0;
  for (size_t i = 3; i < bare.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(bare[i]))) return 0;
    number = number * 10 + static_cast<unsigned>(bare[i] - '0');
  }
  return number <= 256 ? number : 0;
}

OpenError ProbeByOpening(const std::string& path) {
  OpenError error;
  OpenWin32SerialPort(path, &error);  // closed again as it goes out of scope
  return error;
}

std::vector<PortInfo> DescribeComPorts(const PortProbe& probe) {
  std::map<unsigned, PortInfo> ports = RegisteredPorts();
  AddDeviceNames(ports);
  std::vector<PortInfo> rows;
  for (auto& [number, info] : ports) {
    if (probe) info.open = probe(info.path);
    rows.push_back(std::move(info));
  }
  return rows;
}

std::vector<SystemPort> SystemPorts() {
  std::vector<SystemPort> ports;
  for (const PortInfo& info : DescribeComPorts(nullptr)) {
    ports.push_back({info.path, WithoutPortName(info.friendlyName, info.path)});
  }
  return ports;
}

}  // namespace mivo
