// The Amiga as a folder of the PC, without FUSE: every file system call of the
// mount as a plain operation that gives 0 (or a byte count) or a negative
// error number. Paths are the PC's ("/DH0/Work/readme"), names UTF-8.
//
// Layout: the top folder holds kickstart.rom, DF0.adf and one folder per
// volume; below a volume, what "DCMD" lists.
//
// Calls come from many threads at once; the link serves one request at a
// time on a thread of its own. A call that needs nothing from the Amiga (the
// images' attributes, what a fresh listing says, bytes already fetched) is
// answered at once, whatever the link is doing. A call that waits for the
// link gives up with EINTR as soon as its caller is interrupted.
//
// What the mount knows of a folder (its names, the sizes the Amiga announced,
// the files read) stays while the folder is in use and is forgotten together
// once it has been idle for the cache lifetime. A stat of a file whose size is
// not known asks the Amiga for it (the start of a fetch), unless sizes are
// taken from reads only. Reading streams: an open starts the fetch and
// returns, a read waits for its own bytes only, and the last close before the
// end cancels the rest. A file opened for writing is fetched only when a
// program reads it or writes part of it.
//
// Writing collects a file here. A file the Amiga already has is sent when a
// descriptor that wrote to it is closed (the close reports the outcome) and
// on fsync; a new file is sent a short delay after its last close, so that
// a temporary file renamed or removed at once (sed -i, editors, rsync) never
// reaches the Amiga. Renaming such a file sends it under its new name. A send
// that fails is never tried again on its own: a failure that no close could
// report (a new file's, one cut by the end of the mount) is logged, the next
// open of the file gives it, and the file's bytes are kept in the keep folder,
// so that `mv` into the mount never loses a file.
//
// What the link cannot do fails at once and changes nothing: EPERM for
// deleting, renaming or making folders and links on the Amiga, EROFS for any
// change to a read-only mount and for writing kickstart.rom or DF0.adf.
// chmod, utimens and chown to the mount's owner are accepted and dropped.
#pragma once

#include <fmt/format.h>
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "mount/amiga_link.h"
#include "serial/clock.h"

namespace mivo::mount {

// How long a listing, and what was learned with it, is trusted once its
// folder is no longer in use (looked at, or a file below it read or written):
// a copy or a tar working through a folder never sees it listed twice. Every listing
// costs at least one wait of the line (800 ms by default) and a file its whole
// transfer, while a file manager looks at a folder several times within a
// second or two (the listing, a stat of every entry, a preview, the look when
// its window gets the focus back). Ten seconds makes that burst cost one
// listing, and still shows a file saved on the Amiga itself soon after.
inline constexpr uint32_t kCacheLifetimeMs = 10000;

// How long after its last close a new file is sent. Editors, sed -i and
// rsync rename or remove their temporary files within milliseconds of closing
// them; a second leaves room for a busy machine, and a copy into the mount
// waits no longer than that for the Amiga to get it.
inline constexpr uint32_t kSendDelayMs = 1000;

// How long no program may have asked the mount anything before the link
// learns sizes ahead of a walk. A program walking a tree asks again within
// milliseconds (also when what it asks is known here), so none of its
// requests ever waits behind such a fetch; a person reading a listing
// leaves the mount alone for far longer.
inline constexpr uint32_t kSizesAheadAfterMs = 1000;

// The two images at the top of the mount.
inline constexpr char kRomFileName[] = "kickstart.rom";
inline constexpr char kDiskFileName[] = "DF0.adf";

struct Attr {
  bool directory = false;
  uint64_t size = 0;       // files: 0 until the size is known
  bool sizeKnown = false;  // the Amiga announced it, or the file was written from here
  bool writable = false;
  // When what this shows was learned, in ms after the file system started: the
  // listing it came from, or the last change made here. A file whose size is
  // not known shows a new time every time its folder is listed again.
  int64_t timeMs = 0;
};

struct ListedName {
  std::string name;  // UTF-8
  Attr attr;
};

// What the Amiga's volume list gives of a volume's size, or of all of them.
struct SpaceInfo {
  uint64_t bytes = 0;
  bool known = false;
};

struct Opened {
  uint64_t handle = 0;
  // The bytes are not all here yet (or may change while it is open): every
  // read must come to the file system, none from a cache of the kernel's.
  bool streamed = true;
};

struct FsOptions {
  bool readOnly = false;
  uint32_t cacheLifetimeMs = kCacheLifetimeMs;
  uint32_t sendDelayMs = kSendDelayMs;
  // A stat of a file whose size is not known yet asks the Amiga for it (the
  // start of a fetch, which goes on while the line has nothing else to do),
  // so that a program that takes the size from stat (tar, cp, rsync) gets
  // every byte. Off: such a file shows 0 bytes until it has been read, and
  // `ls -l` costs one listing.
  bool sizesOnStat = true;
  // Once a program has read a folder, the link lists its subfolders while it
  // has nothing else to do, in the order the folder gave them (the order of
  // a walk), so that the next folder's listing is here or under way when the
  // walk gets to it; with sizes on stat it also learns the sizes of the
  // folder's files that way, once it has been idle for kSizesAheadAfterMs.
  // Every request goes ahead of that work.
  bool walkAhead = false;
  // The mount's owner: chown to them is accepted.
  uid_t uid = 0;
  gid_t gid = 0;
  // Where a failure that no close could report is told, one line without "\n".
  std::function<void(const std::string& line)> log;
  // Where the bytes of a file that did not go are kept, under its Amiga path
  // ("DH0:Work/x" as DH0/Work/x), so that a file moved into the mount is never
  // lost; empty: nowhere. Made when first needed.
  std::string keepFolder;
};

class AmigaFs {
 public:
  // `cacheFolder` holds the local copies; it must exist and be empty, and
  // outlives this object. `clock` must be safe to read from any thread.
  AmigaFs(AmigaLink& link, Clock& clock, std::string cacheFolder, FsOptions options = {});
  ~AmigaFs();
  AmigaFs(const AmigaFs&) = delete;
  AmigaFs& operator=(const AmigaFs&) = delete;

  // How a waiting call learns, on its own thread, that its caller gave up.
  // Set before the first call.
  void SetInterruptCheck(std::function<bool()> interrupted);

  int GetAttr(const std::string& path, Attr* attr);
  // The entries of a folder, without "." and "..".
  int ReadDir(const std::string& path, std::vector<ListedName>* names);
  int StatFs(const std::string& path, SpaceInfo* space);

  // `flags` as open(2) gives them (O_ACCMODE, O_TRUNC, O_APPEND). Reading
  // returns at once; changing part of a file waits until it is here whole.
  int Open(const std::string& path, int flags, Opened* opened);
  int Create(const std::string& path, Opened* opened);
  // Bytes read or written, or a negative error number. A read waits until
  // its bytes have arrived, or the fetch has ended.
  int Read(uint64_t handle, char* buffer, size_t size, off_t offset);
  int Write(uint64_t handle, const char* buffer, size_t size, off_t offset);
  // `handle` may be null: then only a file written here can be cut.
  int Truncate(const std::string& path, const uint64_t* handle, off_t size);
  // The close of one descriptor; its result is the result of close().
  int Flush(uint64_t handle);
  int Fsync(uint64_t handle);
  int Release(uint64_t handle);

  // A file written here and not yet sent can be removed and renamed; what the
  // Amiga has cannot: the path must exist, then EROFS or EPERM.
  int Unlink(const std::string& path);
  int Rmdir(const std::string& path);
  // `flags`: RENAME_NOREPLACE and RENAME_EXCHANGE of renameat2(2).
  int Rename(const std::string& from, const std::string& to, unsigned flags = 0);
  int Chmod(const std::string& path);
  // uid or gid -1 leaves that one as it is.
  int Chown(const std::string& path, uid_t uid, gid_t gid);
  // Making a folder, a link or a symbolic link: EROFS or EPERM at once.
  int Mkdir(const std::string& path);
  // Times are not kept by the link: accepted and dropped, so that touch works.
  int Utimens(const std::string& path);

  // Sends every file still waiting for its delay at once, and returns when
  // nothing is left to send (the end of a mount that was unmounted).
  void SendWaiting();
  // Returns once the link has nothing queued, running or due; false when
  // that has not happened within `timeoutMs` of real time.
  bool Settle(uint32_t timeoutMs);
  // Safe in a signal handler: the request under way ends as soon as it can,
  // nothing more starts, and every waiting call gives up.
  void StopSoon() noexcept;

 private:
  struct CachedFile;
  struct FileData;
  struct Entry;
  struct Listing;
  struct Node;
  struct Folder;
  struct Pending;
  struct Handle;
  struct Task;
  struct Note;
  struct Ahead;
  using Lock = std::unique_lock<std::mutex>;

  void Serve();
  // A listing of `amigaPath` was cut: it goes, the next look lists it again.
  void Forget(const std::string& amigaPath);
  void Submit(const std::shared_ptr<Task>& task);
  void Drop(const std::shared_ptr<Task>& task);
  void Cancel(const std::shared_ptr<Task>& task);
  bool Interrupted() const;
  // Waits with the lock released; false when the caller gave up first.
  bool WaitUntil(Lock& lock, const std::function<bool()>& done);
  int64_t NowTimeMs();
  bool Fresh(uint32_t since) const;

  int Resolve(Lock& lock, const std::string& path, Node* node);
  int ListingFor(Lock& lock, const Folder& folder, std::shared_ptr<Listing>* listing);
  // The listing task of `folder`: the one under way, or a new one submitted.
  std::shared_ptr<Task> StartListing(const Folder& folder);
  // A program read `folder` through `listing`: what a walk needs next is
  // noted for the idle link, in the order the listing gave it.
  void LookAhead(const Node& folder, const Listing& listing);
  // On the link thread with nothing queued: submits the next piece of work
  // ahead of a walk that is still of use; false when there is none now.
  bool StartAhead();
  // There is such work to start now.
  bool AheadDue() const;
  // A listing that is still trusted, without counting this look as a use.
  const Listing* KnownListing(const std::string& key) const;
  std::shared_ptr<Listing> FreshListing(const std::string& key);
  std::shared_ptr<Listing> BuildListing(const Folder& folder, std::vector<RawEntry> raw,
                                        const std::vector<VolumeEntry>& volumes);
  Entry* EntryOf(const Node& node);
  // A file of the folder `folderKey` is being read or written: its listing
  // and those above it stay while that goes on.
  void InUse(std::string folderKey);
  Attr AttrOf(const Node& node);

  std::shared_ptr<FileData> DataFor(const Node& node);
  void OnProgress(const std::shared_ptr<FileData>& data, uint64_t bytes, uint64_t total);
  void FinishFetch(const std::shared_ptr<FileData>& data, Outcome result);
  void LetGo(const std::shared_ptr<FileData>& data);
  // Cancels a fetch that no reader holds.
  void Unwanted(std::shared_ptr<FileData> data);
  // The same for a fetch that only a stat wanted, when another request
  // waits, unless its rest is cheaper to fetch than to end.
  void GiveWay(const std::shared_ptr<FileData>& data);

  int OpenLocked(Lock& lock, const Node& node, int flags, Opened* opened);
  uint64_t AddHandle(std::unique_ptr<Handle> handle);
  Handle* Find(uint64_t handle);
  std::shared_ptr<Pending> PendingAt(const std::string& key);
  void Changed(Pending& pending);
  std::shared_ptr<Pending> DuePending();
  std::shared_ptr<Task> SendTask(const std::shared_ptr<Pending>& pending, bool atClose);
  int SendNow(Lock& lock, const std::shared_ptr<Pending>& pending);
  // Fetches the Amiga's bytes of a file opened for writing without
  // truncation, the first time they are needed.
  int EnsureBase(Lock& lock, std::shared_ptr<Pending> pending);
  // The size a file written here shows.
  std::optional<uint64_t> SizeHere(const Pending& pending);
  void FinishSend(const std::shared_ptr<Pending>& pending, const std::shared_ptr<CachedFile>& sent,
                  uint64_t changes, bool atClose, Outcome result, Task& task);
  int RefuseChange(Lock& lock, const std::string& path);
  int NewNode(Lock& lock, const std::string& path, Node* folder, Node* node);
  std::shared_ptr<CachedFile> NewLocalFile();
  // Logs `line` with the Amiga name and, when `pending` is given, keeps its
  // bytes in the keep folder and says where.
  using LogLine = fmt::format_string<std::string>;
  void Log(LogLine line, const Node& node, const Pending* pending = nullptr);
  std::string KeepUnsent(const Pending& pending);

  AmigaLink& link_;
  Clock& clock_;
  std::string cacheFolder_;
  FsOptions options_;
  std::function<bool()> interrupted_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<bool> stopping_{false};
  bool sendAll_ = false;

  uint64_t finishCheaply_ = 0;  // from the link, read once
  uint64_t nextFile_ = 0;
  uint64_t nextHandle_ = 1;
  uint64_t closes_ = 0;  // counts the last closes, so that files go in the order they were closed
  uint32_t lastClock_ = 0;
  int64_t elapsedMs_ = 0;
  int64_t lastListingTimeMs_ = -1;

  std::unordered_map<std::string, std::shared_ptr<Listing>> listings_;  // by key, "" the volumes
  std::unordered_map<std::string, std::shared_ptr<Task>> listingTasks_;
  std::unordered_map<std::string, std::shared_ptr<FileData>> fetches_;  // under way, by key
  std::map<std::string, std::shared_ptr<FileData>> imageCopies_;        // by image name
  std::map<std::string, std::shared_ptr<Pending>> pending_;             // by key
  std::map<std::string, std::shared_ptr<Note>> notes_;                  // failed sends, by key
  std::map<std::string, std::string> spellings_;  // names sent with trailing spaces, by key
  std::set<std::string> tooBig_;  // folders whose listing did not end within its bounds
  std::map<uint64_t, std::unique_ptr<Handle>> handles_;

  std::deque<std::shared_ptr<Task>> queue_;
  std::shared_ptr<Task> running_;
  // Work ahead of a walk: listings first, then sizes; the folder read last
  // comes first, so that the work follows a walk down the tree.
  std::deque<Ahead> aheadListings_;
  std::deque<Ahead> aheadSizes_;
  std::set<std::string> aheadKeys_;  // what the two hold, by key
  uint32_t requestedAt_ = 0;         // a program last asked anything, or its request ended
  bool startingAhead_ = false;
  std::thread worker_;
};

}  // namespace mivo::mount
