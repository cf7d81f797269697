#define FUSE_USE_VERSION 312
#include "mount/fuse_mount.h"

#include <fuse.h>
#include <fuse_lowlevel.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

#include "mount/mount_texts.h"

namespace mivo::mount {
namespace {

// FUSE's threads: enough that calls waiting for the link (a listing, a read
// of bytes still on their way) never leave none for the calls that do not,
// nor for the kernel's word that a waiting caller was interrupted.
constexpr unsigned kMaxThreads = 64;
constexpr unsigned kIdleThreads = 4;

AmigaFs& Fs() { return *static_cast<AmigaFs*>(fuse_get_context()->private_data); }

// The times AmigaFs gives count from the start of the mount.
struct timespec mountedAt {};

struct timespec TimeOf(int64_t ms) {
  struct timespec at = mountedAt;
  at.tv_sec += static_cast<time_t>(ms / 1000);
  at.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  if (at.tv_nsec >= 1000000000L) {
    at.tv_nsec -= 1000000000L;
    ++at.tv_sec;
  }
  return at;
}

void Fill(const Attr& attr, struct stat* st) {
  std::memset(st, 0, sizeof *st);
  if (attr.directory) {
    st->st_mode = S_IFDIR | (attr.writable ? 0755 : 0555);
    st->st_nlink = 2;
  } else {
    st->st_mode = S_IFREG | (attr.writable ? 0644 : 0444);
    st->st_nlink = 1;
    st->st_size = static_cast<off_t>(attr.size);
    st->st_blocks = static_cast<blkcnt_t>((attr.size + 511) / 512);
  }
  st->st_uid = getuid();
  st->st_gid = getgid();
  st->st_blksize = 1024;
  st->st_atim = st->st_mtim = st->st_ctim = TimeOf(attr.timeMs);
}

void* Init(struct fuse_conn_info* conn, struct fuse_config* cfg) {
  // O_TRUNC arrives with the open instead of as a separate truncate.
  if (conn->capable & FUSE_CAP_ATOMIC_O_TRUNC) conn->want |= FUSE_CAP_ATOMIC_O_TRUNC;
  cfg->entry_timeout = kKernelTrustSeconds;
  cfg->attr_timeout = 0;
  cfg->negative_timeout = 0;  // a file written a moment ago must be found
  cfg->kernel_cache = 0;
  cfg->hard_remove = 1;  // an open file that is removed goes, instead of hiding under another name
  return fuse_get_context()->private_data;
}

int GetAttr(const char* path, struct stat* st, struct fuse_file_info*) {
  Attr attr;
  const int error = Fs().GetAttr(path, &attr);
  if (error == 0) Fill(attr, st);
  return error;
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t filler, off_t, struct fuse_file_info*,
            enum fuse_readdir_flags) {
  std::vector<ListedName> names;
  if (const int error = Fs().ReadDir(path, &names); error != 0) return error;
  filler(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  filler(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  for (const ListedName& listed : names) {
    struct stat st;
    Fill(listed.attr, &st);
    filler(buffer, listed.name.c_str(), &st, 0, static_cast<fuse_fill_dir_flags>(0));
  }
  return 0;
}

// Bytes still on their way, or that another descriptor changes, are read
// through to AmigaFs; a file that is here whole goes through the kernel's
// cache, which lets it be mapped into memory.
void Serve(struct fuse_file_info* fi, const Opened& opened) {
  fi->fh = opened.handle;
  fi->direct_io = opened.streamed ? 1 : 0;
  fi->keep_cache = 0;
}

int Open(const char* path, struct fuse_file_info* fi) {
  Opened opened;
  const int error = Fs().Open(path, fi->flags, &opened);
  if (error == 0) Serve(fi, opened);
  return error;
}

int Create(const char* path, mode_t, struct fuse_file_info* fi) {
  Opened opened;
  const int error = Fs().Create(path, &opened);
  if (error == 0) Serve(fi, opened);
  return error;
}

int Read(const char*, char* buffer, size_t size, off_t offset, struct fuse_file_info* fi) {
  return Fs().Read(fi->fh, buffer, size, offset);
}

int Write(const char*, const char* buffer, size_t size, off_t offset, struct fuse_file_info* fi) {
  return Fs().Write(fi->fh, buffer, size, offset);
}

int Truncate(const char* path, off_t size, struct fuse_file_info* fi) {
  return Fs().Truncate(path, fi ? &fi->fh : nullptr, size);
}

int Flush(const char*, struct fuse_file_info* fi) { return Fs().Flush(fi->fh); }
int Fsync(const char*, int, struct fuse_file_info* fi) { return Fs().Fsync(fi->fh); }
int Release(const char*, struct fuse_file_info* fi) { return Fs().Release(fi->fh); }
int Unlink(const char* path) { return Fs().Unlink(path); }
int Rmdir(const char* path) { return Fs().Rmdir(path); }
int Mkdir(const char* path, mode_t) { return Fs().Mkdir(path); }
int Symlink(const char*, const char* path) { return Fs().Mkdir(path); }
int Link(const char*, const char* path) { return Fs().Mkdir(path); }
int Rename(const char* from, const char* to, unsigned int flags) {
  return Fs().Rename(from, to, flags);
}
int Chmod(const char* path, mode_t, struct fuse_file_info*) { return Fs().Chmod(path); }
int Chown(const char* path, uid_t uid, gid_t gid, struct fuse_file_info*) {
  return Fs().Chown(path, uid, gid);
}
int Utimens(const char* path, const struct timespec*, struct fuse_file_info*) {
  return Fs().Utimens(path);
}

// The Amiga's volume list gives each volume's size and nothing of its free
// space: df shows the size, all of it free, so that no program refuses a copy.
int StatFs(const char* path, struct statvfs* st) {
  std::memset(st, 0, sizeof *st);
  SpaceInfo space;
  if (const int error = Fs().StatFs(path, &space); error != 0) return error;
  st->f_bsize = 1024;
  st->f_frsize = 1024;
  st->f_blocks = static_cast<fsblkcnt_t>(space.bytes / 1024);
  st->f_bfree = st->f_blocks;
  st->f_bavail = st->f_blocks;
  st->f_namemax = kLongestEntryName;
  return 0;
}

struct fuse_operations Operations() {
  struct fuse_operations ops {};
  ops.init = Init;
  ops.getattr = GetAttr;
  ops.readdir = ReadDir;
  ops.open = Open;
  ops.create = Create;
  ops.read = Read;
  ops.write = Write;
  ops.truncate = Truncate;
  ops.flush = Flush;
  ops.fsync = Fsync;
  ops.release = Release;
  ops.unlink = Unlink;
  ops.rmdir = Rmdir;
  ops.mkdir = Mkdir;
  ops.symlink = Symlink;
  ops.link = Link;
  ops.rename = Rename;
  ops.chmod = Chmod;
  ops.chown = Chown;
  ops.utimens = Utimens;
  ops.statfs = StatFs;
  return ops;
}

// What the stop signals reach. Set while the loop runs.
std::atomic<struct fuse_session*> servedSession{nullptr};
std::atomic<AmigaFs*> servedFs{nullptr};
std::atomic<pthread_t> loopThread{};
std::atomic<bool> stoppedBySignal{false};

void OnStopSignal(int signal) {
  stoppedBySignal = true;
  if (AmigaFs* fs = servedFs.load()) fs->StopSoon();
  if (struct fuse_session* session = servedSession.load()) {
    fuse_session_exit(session);
    // The loop sleeps on the thread that runs it until a signal wakes it there;
    // one that any other thread caught is passed on to it.
    if (!pthread_equal(pthread_self(), loopThread.load())) pthread_kill(loopThread.load(), signal);
  }
}

// The stop signals from the start of the loop on, without SA_RESTART, so that
// the wait for the kernel's next request ends at once. A signal the program was
// started with ignored (SIGINT in the background of a shell) stays ignored.
// They stay caught after the loop: a second Ctrl-C or SIGTERM while the mount
// is being taken down and the port closed must not kill the program half-way
// (once the loop has ended, the handler finds nothing to stop).
class StopSignals {
 public:
  StopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < kCount; ++i) {
      sigaction(kSignals[i], &action, &old_[i]);
      if (old_[i].sa_handler == SIG_IGN) sigaction(kSignals[i], &old_[i], nullptr);
    }
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  static constexpr size_t kCount = 3;
  static constexpr int kSignals[kCount] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction old_[kCount];
};

struct FuseDeleter {
  void operator()(struct fuse* fuse) const { fuse_destroy(fuse); }
};

struct LoopConfigDeleter {
  void operator()(struct fuse_loop_config* config) const { fuse_loop_cfg_destroy(config); }
};

// Unmounts when it goes, whatever ended the loop.
class Mounted {
 public:
  explicit Mounted(struct fuse* fuse) : fuse_(fuse) {}
  ~Mounted() { fuse_unmount(fuse_); }
  Mounted(const Mounted&) = delete;
  Mounted& operator=(const Mounted&) = delete;

 private:
  struct fuse* fuse_;
};

}  // namespace

int ServeMount(AmigaFs& fs, const std::string& mountPoint, bool readOnly,
               const std::function<void()>& mounted, std::ostream& err) {
  clock_gettime(CLOCK_REALTIME, &mountedAt);
  const std::string options = std::string(readOnly ? "ro," : "") + "fsname=" + texts::kFsName +
                              ",subtype=" + texts::kFsName;
  const char* argv[] = {texts::kFsName, "-o", options.c_str()};
  struct fuse_args args = FUSE_ARGS_INIT(3, const_cast<char**>(argv));
  const struct fuse_operations ops = Operations();
  std::unique_ptr<struct fuse, FuseDeleter> fuse(fuse_new(&args, &ops, sizeof ops, &fs));
  fuse_opt_free_args(&args);
  if (!fuse || fuse_mount(fuse.get(), mountPoint.c_str()) != 0) {
    err << "mivo: " << texts::kCannotMount << mountPoint << "\n";
    return 1;
  }
  // A call waiting for the link gives up as soon as FUSE says that its caller
  // was interrupted (Ctrl-C, kill).
  fs.SetInterruptCheck([] { return fuse_interrupted() != 0; });
  std::unique_ptr<struct fuse_loop_config, LoopConfigDeleter> loop(fuse_loop_cfg_create());
  fuse_loop_cfg_set_max_threads(loop.get(), kMaxThreads);
  fuse_loop_cfg_set_idle_threads(loop.get(), kIdleThreads);
  {
    StopSignals signals;
    Mounted unmountAtEnd(fuse.get());
    stoppedBySignal = false;
    servedFs = &fs;
    loopThread = pthread_self();
    servedSession = fuse_get_session(fuse.get());
    if (mounted) mounted();
    fuse_loop_mt(fuse.get(), loop.get());
    servedSession = nullptr;
  }
  // Unmounted by the user: what is still waiting goes now. A stop signal
  // ends the mount at once instead; AmigaFs says what did not go.
  if (!stoppedBySignal) fs.SendWaiting();
  servedFs = nullptr;
  return 0;
}

}  // namespace mivo::mount
