/*
 * Writes sample files into a fresh temporary folder and runs an in-process simulated Amiga on
 * them. StartDemoAmiga makes the folder, takes the simulator's configuration from it and hands
 * both to one object that gives out serial ports. Ownership carries the cleanup: when the folder
 * object goes, its files go too, also after a failed start.
 */
#include "shell/demo_amiga.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "files/local_file.h"
#include "sim/in_process_amiga.h"
#include "sim/transfer_handlers.h"

namespace mivo {
namespace {

namespace fs = std::filesystem;

constexpr char kReadMe[] =
    "This is DH0: of the simulated Amiga that 'mivo --demo' talks to.\n"
    "\n"
    "Try:\n"
    "  mivo --demo volumes\n"
    "  mivo --demo ls DH0:\n"
    "  mivo --demo get DH0:ReadMe.txt ReadMe.txt\n"
    "  mivo --demo put some-file RAM:\n"
    "  mivo --demo rom kickstart.rom\n"
    "  mivo --demo read-disk floppy.adf\n"
    "\n"
    "Everything here lives in a temporary folder and is gone when mivo ends.\n";

constexpr char kStartup[] =
    "; Startup-Sequence of the simulated Amiga\n"
    "SetPatch QUIET\n"
    "C:Version >NIL:\n"
    "Path C: S: SYS:Utilities ADD\n"
    "Run >NIL: MivoTransPc\n";

constexpr char kNotes[] = "RAM: is empty on a real Amiga after a reset; this note is the demo's.\n";

bool Write(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  // Flushing first brings out a write error that the buffer would still hide; a file that did not
  // open gives false as well.
  return static_cast<bool>(out.flush());
}

// A floppy image that tells itself apart from an empty one: every sector
// starts with its number and the rest follows a pattern.
std::string DemoFloppy() {
  std::string adf(sim::kSimAdfBytes, '\0');
  // The low byte of i * 13 repeats every 256 bytes, so the sector number (i >> 9) is mixed in:
  // offset 88 holds 0x78 in sector 0 and 0x79 in sector 1.
  for (size_t i = 0; i < adf.size(); ++i) adf[i] = static_cast<char>((i * 13) ^ (i >> 9));
  for (size_t sector = 0; sector < adf.size() / 512; ++sector) {
    const std::string label = "mivo demo floppy, sector " + std::to_string(sector);
    // The extra byte is the label's NUL, which ends the text before the pattern goes on.
    std::memcpy(&adf[sector * 512], label.c_str(), label.size() + 1);
  }
  return adf;
}

}  // namespace

std::unique_ptr<DemoFolder> DemoFolder::Make(std::string* error) {
  const std::string made = MakeTemporaryFolder("mivo-demo-", error);
  if (made.empty()) return nullptr;
  // From here the destructor does the cleanup: a failure below removes the folder with whatever
  // was already written.
  std::unique_ptr<DemoFolder> folder(new DemoFolder(made));
  std::error_code ec;
  const fs::path root = LocalPath(folder->path_);
  fs::create_directories(root / "DH0" / "S", ec);
  fs::create_directories(root / "RAM", ec);
  const bool written = !ec && Write(root / "DH0" / "ReadMe.txt", kReadMe) &&
                       Write(root / "DH0" / "S" / "Startup-Sequence", kStartup) &&
                       Write(root / "RAM" / "Notes.txt", kNotes) &&
                       Write(root / "DF0.adf", DemoFloppy());
  if (!written) {
    if (error) *error = folder->path_ + ": cannot write the sample files";
    return nullptr;
  }
  return folder;
}

DemoFolder::~DemoFolder() {
  std::error_code ec;
  // With an error_code, a failed removal is ignored instead of being thrown out of a destructor.
  fs::remove_all(LocalPath(path_), ec);
}

sim::SimConfig DemoFolder::Config() const {
  sim::SimConfig config;
  // These paths must stay the ones that Make fills.
  config.volumes = {{"DH0", path_ + "/DH0"}, {"RAM", path_ + "/RAM"}};
  config.adfImage = path_ + "/DF0.adf";
  return config;  // the ROM: the simulator's generated image
}

namespace {

class SampleAmiga final : public DemoAmiga {
 public:
  SampleAmiga(std::unique_ptr<DemoFolder> folder, std::unique_ptr<sim::InProcessAmiga> amiga)
      : folder_(std::move(folder)), amiga_(std::move(amiga)) {}
  ~SampleAmiga() override { amiga_.reset(); }  // stops before its folder goes
  std::unique_ptr<SerialPort> OpenPort() override { return amiga_->OpenPort(); }

 private:
  // Members are destroyed in reverse order, so the folder, declared first, outlives the simulator
  // that works on it.
  std::unique_ptr<DemoFolder> folder_;
  std::unique_ptr<sim::InProcessAmiga> amiga_;
};

}  // namespace

// A `baud` of 0 keeps the rate that SimConfig starts with.
std::unique_ptr<DemoAmiga> StartDemoAmiga(uint32_t baud, std::string* error) {
  std::unique_ptr<DemoFolder> folder = DemoFolder::Make(error);
  if (!folder) return nullptr;
  sim::SimConfig config = folder->Config();
  // The demo Amiga plays one that an earlier run moved to that rate.
  if (baud != 0) config.baudRate = baud;
  std::unique_ptr<sim::InProcessAmiga> amiga = sim::InProcessAmiga::Start(config, error);
  if (!amiga) return nullptr;
  return std::make_unique<SampleAmiga>(std::move(folder), std::move(amiga));
}

}  // namespace mivo
