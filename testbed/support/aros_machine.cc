/*
 * Sets up a host folder from which FS-UAE boots an emulated Amiga, and builds the command that
 * starts it. ArosMissing comes first, as PrepareAros takes the unzip program and the ROM archive
 * for granted. PrepareAros then fills DH0: and unpacks the ROMs, WriteArosConfig names those files
 * in the configuration, and ArosCommand points the emulator at it. The steps share no state but
 * the paths that ArosMachine derives from its folder.
 */
#include "testbed/support/aros_machine.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "testbed/support/child_process.h"

namespace mivo::bench {

namespace fs = std::filesystem;

std::string FindInPath(const std::string& name) {
  const char* path = getenv("PATH");
  // Only an unset PATH gets the fallback; one that is set but empty has no folders to try and ends
  // in "".
  std::stringstream folders(path ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (access((folder + "/" + name).c_str(), X_OK) == 0) return folder + "/" + name;
  }
  return "";
}

std::string ArosMissing(const std::string& companionFile) {
  if (companionFile.empty()) return "the companion was not built (no m68k-linux-gnu-gcc)";
  if (FindInPath("fs-uae").empty())
    return "fs-uae is not installed (scripts/setup installs it from contrib)";
  if (access(kFsUaeData, R_OK) != 0) return std::string(kFsUaeData) + " (the AROS ROM) is missing";
  if (FindInPath("unzip").empty()) return "unzip is not installed";
  return "";
}

int FreeLoopbackPort() {
  const int lowest = 20000, count = 12000;
  for (int attempt = 0; attempt < 500; ++attempt) {
    // The process ID spreads concurrent processes over the range. Process 1000 starts at 20000 +
    // 7919000 % 12000 = 31000, then tries 31131, 31262 and so on, wrapping back into the range
    // after 31917 to 20048.
    const int port = lowest + static_cast<int>((getpid() * 7919u + attempt * 131u) % count);
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    // A bind that succeeds is the whole test. The socket is closed before the port is returned
    // because the emulator has to bind it itself; nothing reserves it in between.
    const bool free = bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    if (free) return port;
  }
  return 0;
}

std::string PrepareAros(const ArosMachine& machine, const std::string& companionFile,
                        uint32_t startRate) {
  std::error_code error;
  for (const char* folder : {"C", "S", "Work"}) {
    fs::create_directories(machine.Dh0() + "/" + folder, error);
  }
  fs::create_directories(machine.Base(), error);
  // The copy sets `error` anew, so the check below judges the copy; a C folder that could not be
  // made shows up there too.
  fs::copy_file(companionFile, machine.Dh0() + "/C/MivoTransPc",
                fs::copy_options::overwrite_existing, error);
  if (error) return companionFile + ": " + error.message();
  std::ofstream(machine.Dh0() + "/S/Startup-Sequence") << "MivoTransPc " << startRate << "\n";
  ChildSpec unzip;
  // -j drops the archive's share/fs-uae/ prefix, so the ROMs land where Rom() and the
  // configuration expect them. -o overwrites without asking, as the child's input is /dev/null and
  // nobody could answer.
  unzip.argv = {FindInPath("unzip"),
                "-j",
                "-o",
                "-q",
                kFsUaeData,
                "share/fs-uae/aros-amiga-m68k-rom.bin",
                "share/fs-uae/aros-amiga-m68k-ext.bin",
                "-d",
                machine.folder};
  unzip.errFile = machine.folder + "/unzip.err";
  const ChildRun run = RunChild(unzip);
  if (run.exitCode != 0) return "unzip of the AROS ROM failed: " + run.err;
  return "";
}

void WriteArosConfig(const ArosMachine& machine, const std::string& serialPort) {
  std::error_code error;
  // DH0: and the ROMs lie outside Base() and survive this; the log of the previous run lies inside
  // and goes.
  fs::remove_all(machine.Base(), error);
  fs::create_directories(machine.Base(), error);
  std::ofstream config(machine.Config());
  config << "[fs-uae]\namiga_model = A500\nfast_memory = 4096\naccuracy = -2\n"
         << "uae_cpu_speed = max\nuae_cpu_cycle_exact = false\nuae_cpu_compatible = false\n"
         << "joystick_port_0 = none\njoystick_port_1 = none\nheadless = 1\n"
         << "uae_sound_output = none\n"
         // Bytes at the pace of the emulated line, not of its screen frames: a
         // block takes 90 ms instead of 500 ms.
         << "uae_serial_direct = true\n"
         << "kickstart_file = " << machine.Rom() << "\n"
         << "kickstart_ext_file = " << machine.folder << "/aros-amiga-m68k-ext.bin\n"
         << "hard_drive_0 = " << machine.Dh0() << "\nfloppy_drive_0 = " << machine.Adf() << "\n"
         << "floppy_drive_speed = 0\nwritable_floppy_images = 1\n"
         << "serial_port = " << serialPort << "\n"
         << "base_dir = " << machine.Base() << "\n";
}

std::vector<std::string> ArosCommand(const ArosMachine& machine) {
  // Child hands on `environ` at the moment it spawns, so this has to run before the Child is
  // constructed.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // Headless needs no display; one that it found would tie the emulator to
  // an X server that may end before the run does (another test's Xvfb).
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  return {FindInPath("fs-uae"), machine.Config()};
}

}  // namespace mivo::bench
