#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>

#include "app/app_texts.h"
#include "app/connection.h"
#include "app/navigation.h"
#include "cli/checks.h"
#include "cli/command.h"
#include "cli/exit_codes.h"
#include "cli/terminal_ui.h"
#include "mount/amiga_fs.h"
#include "mount/cache_folder.h"
#include "mount/daemon.h"
#include "mount/fuse_mount.h"
#include "mount/mount_texts.h"
#include "mount/port_link.h"

namespace mivo::cli {
namespace {

// Where the mount tells what no close could: the file of --log, else the
// terminal in the foreground and the system log in the background.
class MountLog {
 public:
  bool Open(const std::string& file, Io& io) {
    if (file.empty()) return true;
    file_.open(file, std::ios::app);
    if (!file_) {
      io.err << "mivo: " << mount::texts::kCannotLog << file << "\n";
      return false;
    }
    return true;
  }
  std::function<void(const std::string&)> Sink(bool foreground, std::ostream& err) {
    return [this, foreground, &err](const std::string& line) {
      std::lock_guard lock(mutex_);
      if (file_.is_open()) {
        file_ << "mivo: " << line << std::endl;
      } else if (foreground) {
        err << "mivo: " << line << std::endl;
      } else {
        syslog(LOG_WARNING, "%s", line.c_str());
      }
    };
  }

 private:
  std::mutex mutex_;
  std::ofstream file_;
};

class MountCommand final : public Command {
 public:
  const char* Name() const override { return "mount"; }
  bool TakesStopRequests() const override { return false; }
  const char* Description() const override {
    return "show the Amiga's volumes as the folder MOUNTPOINT of this PC (FUSE) until it is "
           "unmounted (fusermount3 -u MOUNTPOINT)";
  }
  void Configure(CLI::App& command) override {
    command.add_flag("--read-only", readOnly_, "refuse every change (EROFS)");
    command.add_flag("--foreground", foreground_,
                     "stay in the foreground until unmounted or Ctrl-C (default: go to the "
                     "background once mounted)");
    AddVerifyFlag(command, verify_, noVerify_);
    command
        .add_option("--cache-ms", cacheMs_,
                    "how long a listing, and the sizes and files learned with it, are "
                    "trusted (default 10000)")
        ->check(CLI::Range(0u, 3600000u));
    command
        .add_option("--log", logFile_,
                    "append the files that could not be sent after their close to FILE "
                    "(default: the terminal in the foreground, the system log in the "
                    "background)")
        ->type_name("FILE");
    command.add_option("MOUNTPOINT", mountPoint_, "an existing folder to show the Amiga in")
        ->required()
        ->check(CLI::ExistingDirectory);
  }
  int BeforeSession(Io&) override { return foreground_ ? -1 : daemon_.Start(); }
  int Run(Session* session, Io& io) override {
    const int code = Serve(session->state(), io);
    daemon_.Report(code);  // a run that ended before it mounted
    return code;
  }

 private:
  int Serve(ProgramState& state, Io& io) {
    PrepareContext(state);
    TerminalUi ui = ShellUi(io.err);
    if (!ProbeOrExplain(state, ui, mivo::texts::kNotConnected)) return kExitNotConnected;
    std::string why;
    const auto cache = mount::CacheFolder::Make(&why);
    if (!cache) {
      io.err << "mivo: " << mount::texts::kNoCacheFolder << why << "\n";
      return kExitLocalFile;
    }
    MountLog log;
    if (!log.Open(logFile_, io)) return kExitLocalFile;
    state.verifyAfterTransfer = verify_;
    state.neverVerify = noVerify_;
    mount::PortLink link(state);
    mount::FsOptions options;
    options.readOnly = readOnly_;
    options.cacheLifetimeMs = cacheMs_;
    options.uid = getuid();
    options.gid = getgid();
    options.log = log.Sink(foreground_, io.err);
    mount::AmigaFs fs(link, SystemClock(), cache->path(), options);
    std::error_code ec;
    std::string shown = std::filesystem::absolute(mountPoint_, ec).lexically_normal().string();
    if (ec) shown = mountPoint_;
    const auto mounted = [&] {
      char text[2 * 4096 + 128];
      std::snprintf(text, sizeof text, mount::texts::kMounted, shown.c_str(), shown.c_str());
      io.err << "mivo: " << text << std::endl;
      daemon_.Report(kExitOk);
    };
    const int served = mount::ServeMount(fs, mountPoint_, readOnly_, mounted, io.err);
    return served == 0 ? kExitOk : kExitFailed;
  }

  bool readOnly_ = false;
  bool foreground_ = false;
  bool verify_ = false;
  bool noVerify_ = false;
  uint32_t cacheMs_ = mount::kCacheLifetimeMs;
  std::string logFile_;
  std::string mountPoint_;
  mount::Daemon daemon_;
};

}  // namespace

std::unique_ptr<Command> MakeMountCommand() { return std::make_unique<MountCommand>(); }

}  // namespace mivo::cli
