/*
 * Serves the Amiga's volumes as a local folder until the mount ends. BeforeSession starts the
 * daemon unless --foreground is given; Run then calls Serve, which probes the link, makes a cache
 * folder, builds the file system on both and stays in ServeMount. The outcome goes to the daemon
 * through Report, from the mounted callback and again when Serve returns.
 */
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/app_texts.h"
#include "app/connection.h"
#include "app/navigation.h"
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

class MountCommand final : public Command {
 public:
  const char* Name() const override { return "mount"; }
  const char* Description() const override {
    return "show the Amiga's volumes as the folder MOUNTPOINT of this PC (FUSE) until it is "
           "unmounted (fusermount3 -u MOUNTPOINT)";
  }
  void Configure(CLI::App& command) override {
    command.add_flag("--read-only", readOnly_, "refuse every change (EROFS)");
    command.add_flag("--foreground", foreground_,
                     "stay in the foreground until unmounted or Ctrl-C (default: go to the "
                     "background once mounted)");
    command.add_option("MOUNTPOINT", mountPoint_, "an existing folder to show the Amiga in")
        ->required()
        ->check(CLI::ExistingDirectory);
  }
  // With --foreground Start is not called, yet both calls of Report are still made, so Report has
  // to cope with a daemon that was not started.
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
    // Probed before the cache folder is made, so that an Amiga that does not answer leaves no
    // local folder to clear up.
    if (!ProbeOrExplain(state, ui, mivo::texts::kNotConnected)) return kExitNotConnected;
    std::string why;
    const auto cache = mount::CacheFolder::Make(&why);
    if (!cache) {
      io.err << "mivo: " << mount::texts::kNoCacheFolder << why << "\n";
      return kExitLocalFile;
    }
    // The file system is built from the link and the cache path. Declared last of the three, it is
    // destroyed first, while both still exist.
    mount::PortLink link(state);
    mount::AmigaFs fs(link, SystemClock(), cache->path(), readOnly_);
    std::error_code ec;
    // Used for the message alone; ServeMount gets the path as typed. Run from /srv, `a/../amiga`
    // is shown as /srv/amiga. If the absolute path cannot be formed, the typed one is shown.
    std::string shown = std::filesystem::absolute(mountPoint_, ec).lexically_normal().string();
    if (ec) shown = mountPoint_;
    const auto mounted = [&] {
      // Room for the path twice, 4096 bytes each, and 128 for the words around it; snprintf cuts a
      // longer text at the end of the buffer.
      char text[2 * 4096 + 128];
      std::snprintf(text, sizeof text, mount::texts::kMounted, shown.c_str(), shown.c_str());
      io.err << "mivo: " << text << std::endl;
      daemon_.Report(kExitOk);
    };
    const int served = mount::ServeMount(fs, mountPoint_, readOnly_, &state.context.cancelRequested,
                                         mounted, io.err);
    return served == 0 ? kExitOk : kExitFailed;
  }

  bool readOnly_ = false;
  bool foreground_ = false;
  std::string mountPoint_;
  mount::Daemon daemon_;
};

}  // namespace

std::unique_ptr<Command> MakeMountCommand() { return std::make_unique<MountCommand>(); }

}  // namespace mivo::cli
