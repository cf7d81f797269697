// An emulated Amiga running the real companion, for the tests and the
// benchmarks that need both ends of the cable: FS-UAE, headless, on the AROS
// ROM that Debian's package ships, with a host folder as DH0: whose
// S/Startup-Sequence starts the companion, an ADF in DF0: and the serial port
// on a TCP port or a pseudo-terminal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mivo::bench {

inline constexpr char kFsUaeData[] = "/usr/share/fs-uae/fs-uae.dat";

// The program's path in PATH, or "".
std::string FindInPath(const std::string& name);

// Why the emulator cannot run here, "" when it can.
std::string ArosMissing(const std::string& companionFile);

// A loopback port that nobody listens on now (0 when none was found), for
// the emulator to listen on. It lies below the range the system hands out to
// connecting sockets, so short connections cannot take it first.
int FreeLoopbackPort();

// The places of one machine, all inside its own folder.
struct ArosMachine {
  std::string folder;
  std::string Dh0() const { return folder + "/dh0"; }
  std::string Adf() const { return folder + "/df0.adf"; }
  std::string Rom() const { return folder + "/aros-amiga-m68k-rom.bin"; }
  std::string Config() const { return folder + "/amiga.fs-uae"; }
  std::string Base() const { return folder + "/base"; }
  // What FS-UAE logs: the serial period the Amiga set, among others.
  std::string Log() const { return Base() + "/Cache/Logs/fs-uae.log.txt"; }
};

// Lays out DH0: (C/ with the companion, S/Startup-Sequence starting it at
// `startRate`, an empty Work/) and unpacks the ROMs. Gives what failed, or "".
// The ADF is the caller's to write.
std::string PrepareAros(const ArosMachine& machine, const std::string& companionFile,
                        uint32_t startRate);

// Writes the emulator's configuration with the serial port on `serialPort`
// ("tcp://127.0.0.1:PORT", or a device) and empties its state folder, for a
// fresh boot.
void WriteArosConfig(const ArosMachine& machine, const std::string& serialPort);

// The command that boots it; it also sets up this process's environment for
// the emulator (no sound, no display), which its children inherit.
std::vector<std::string> ArosCommand(const ArosMachine& machine);

}  // namespace mivo::bench
