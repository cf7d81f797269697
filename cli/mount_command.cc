/*
 * Shows the Amiga's volumes as a FUSE folder until it is unmounted. Without --foreground the
 * daemon is started before the session, and the run reports its outcome there: success once the
 * folder is mounted, or the exit code of a run that ended earlier. Serve probes the Amiga first,
 * then makes the cache folder and opens the log, and only then builds the file system on them and
 * hands it to ServeMount. A failure on the way returns its own exit code and mounts nothing.
 */
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
  ~MountLog() {
    if (fd_ >= 0) close(fd_);
  }
  // A regular file only, opened without blocking: a FIFO or a device would
  // hold the mount (or its start) until someone reads it.
  bool Open(const std::string& file, Io& io) {
    // Without --log this succeeds with fd_ still -1, which is how Sink knows to use the terminal
    // or the system log.
    if (file.empty()) return true;
    // With O_NONBLOCK a FIFO that has no reader fails here at once instead of waiting for one;
    // O_APPEND keeps what an existing log holds.
    fd_ =
        open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    // Saved at once, because the calls that follow may change errno before the message is built.
    const int error = errno;
    struct stat st {};
    if (fd_ >= 0 && (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
      close(fd_);
      // Back to -1, so that the destructor does not close the same number a second time.
      fd_ = -1;
      io.err << "mivo: " << mount::texts::kCannotLog << file << ": " << mount::texts::kLogNotFile
             << "\n";
      return false;
    }
    if (fd_ < 0) {
      io.err << "mivo: " << mount::texts::kCannotLog << file << ": " << std::strerror(error)
             << "\n";
      return false;
    }
    // Non-blocking mode was only for the opening; the writes in Sink are meant to wait.
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    return true;
  }
  // The function returned holds `this` and a reference to `err`, so both must outlive every copy
  // of it. Serve sees to that by declaring the log before the options and the file system that
  // carry the function.
  std::function<void(const std::string&)> Sink(bool foreground, std::ostream& err) {
    return [this, foreground, &err](const std::string& line) {
      // One lock for the whole line, so that lines from different threads do not mix.
      std::lock_guard lock(mutex_);
      if (fd_ >= 0) {
        const std::string text = "mivo: " + line + "\n";
        // A write may take only part of the text: if 25 of 40 bytes go, the next round writes the
        // other 15 from offset 25. An interrupted write is tried again; another failure drops the
        // rest of the line.
        for (size_t done = 0; done < text.size();) {
          const ssize_t put = write(fd_, text.data() + done, text.size() - done);
          if (put < 0 && errno == EINTR) continue;
          if (put <= 0) break;
          done += static_cast<size_t>(put);
        }
      } else if (foreground) {
        err << "mivo: " << line << std::endl;
      } else {
        // The line is passed as an argument, not as the format, because a '%' in a file name would
        // otherwise be read as a conversion.
        syslog(LOG_WARNING, "%s", line.c_str());
      }
    };
  }

 private:
  std::mutex mutex_;
  int fd_ = -1;
};

// Where the files that did not go are kept: $XDG_STATE_HOME/mivo/unsent, or
// ~/.local/state/mivo/unsent.
std::string DefaultKeepFolder() {
  // Only an absolute path counts: a variable that is unset, empty or relative falls through to the
  // home folder.
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/') {
    return std::string(state) + "/mivo/unsent";
  }
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/state/mivo/unsent";
}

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
                    "how long a folder's listing, and the sizes and files learned with it, are "
                    "trusted after the folder was last in use (default 10000)")
        ->check(CLI::Range(0u, 3600000u));
    command
        .add_option("--sizes", sizes_,
                    "stat: a file's size is asked of the Amiga when a program first looks at "
                    "it, so that tar, cp and rsync get every byte (default); listed: a file "
                    "shows 0 bytes until it has been read, which makes ls -l of a large folder "
                    "cost one listing")
        ->check(CLI::IsMember({"stat", "listed"}));
    command
        .add_option("--log", logFile_,
                    "append the files that could not be sent after their close to FILE, a "
                    "regular file (default: the terminal in the foreground, the system log in "
                    "the background)")
        ->type_name("FILE");
    command
        .add_option("--keep-unsent", keepFolder_,
                    "keep the bytes of every file that could not be sent in DIR, under its "
                    "Amiga path (default: $XDG_STATE_HOME/mivo/unsent or "
                    "~/.local/state/mivo/unsent)")
        ->type_name("DIR");
    command.add_option("MOUNTPOINT", mountPoint_, "an existing folder to show the Amiga in")
        ->required()
        ->check(CLI::ExistingDirectory);
  }
  // -1 lets the run go on to its session; any other value is the exit code. In the foreground
  // there is no daemon to start.
  int BeforeSession(Io&) override { return foreground_ ? -1 : daemon_.Start(); }
  int Run(Session* session, Io& io) override {
    const int code = Serve(session->state(), io);
    daemon_.Report(code);  // a run that ended before it mounted
    return code;
  }

 private:
  // The order of the locals matters: they are destroyed in reverse, so the file system goes before
  // the link, the log and the cache folder it was built on.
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
    // The option's check admits only "stat" and "listed", so anything but "stat" here means
    // "listed".
    options.sizesOnStat = sizes_ == "stat";
    options.walkAhead = true;
    options.uid = getuid();
    options.gid = getgid();
    options.log = log.Sink(foreground_, io.err);
    options.keepFolder = keepFolder_.empty() ? DefaultKeepFolder() : keepFolder_;
    mount::AmigaFs fs(link, SystemClock(), cache->path(), options);
    std::error_code ec;
    // Made absolute so that the unmount command in the message works from any folder:
    // "mnt/../amiga" given in /home/me is shown as /home/me/amiga. If the current folder cannot be
    // told, the path is shown as it was typed.
    std::string shown = std::filesystem::absolute(mountPoint_, ec).lexically_normal().string();
    if (ec) shown = mountPoint_;
    // Handed to ServeMount to be called once the folder is mounted. The message is flushed before
    // success is reported to the daemon.
    const auto mounted = [&] {
      io.err << "mivo: " << fmt::format(mount::texts::kMounted, shown, shown) << std::endl;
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
  std::string keepFolder_;
  std::string sizes_ = "stat";
  std::string mountPoint_;
  mount::Daemon daemon_;
};

}  // namespace

std::unique_ptr<Command> MakeMountCommand() { return std::make_unique<MountCommand>(); }

}  // namespace mivo::cli
