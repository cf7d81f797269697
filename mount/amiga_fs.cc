#include "mount/amiga_fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <utility>

#include "browser/remote_path.h"
#include "link/file_transfer.h"
#include "link/part_file.h"
#include "link/transfer_jobs.h"
#include "mount/amiga_names.h"
#include "mount/mount_texts.h"

namespace mivo::mount {
namespace {

// A waiting call looks this often whether its caller gave up; the link
// thread looks as often for a send whose delay has passed on a clock that
// does not wake it.
constexpr auto kLookEvery = std::chrono::milliseconds(100);

std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t slash = path.find('/', start);
    const size_t end = slash == std::string::npos ? path.size() : slash;
    if (end > start) parts.push_back(path.substr(start, end - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return parts;
}

// Copies every byte of `from` into `to` from the start; false on a failure.
bool CopyBytes(int from, int to) {
  char chunk[65536];
  off_t at = 0;
  for (;;) {
    const ssize_t got = pread(from, chunk, sizeof chunk, at);
    if (got < 0) return false;
    if (got == 0) return ftruncate(to, at) == 0;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = pwrite(to, chunk + done, static_cast<size_t>(got - done), at + done);
      if (put <= 0) return false;
      done += put;
    }
    at += got;
  }
}

uint64_t SizeOf(int fd) {
  struct stat st {};
  return fd >= 0 && fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// The images at the top: their name, what fetches them and their size.
struct Image {
  const char* name;
  Fetch fetch;
  uint32_t bytes;
};
constexpr Image kImages[] = {{kRomFileName, Fetch::kRom, kRomBytes},
                             {kDiskFileName, Fetch::kDisk, kAdfBytes}};

const Image* ImageNamed(const std::string& name) {
  for (const Image& image : kImages) {
    if (name == image.name) return &image;
  }
  return nullptr;
}

bool IsImageName(const std::string& latin1) {
  return std::any_of(std::begin(kImages), std::end(kImages),
                     [&](const Image& image) { return SameAmigaName(latin1, image.name); });
}

// What a name is found by: its folded spelling without the spaces at its end,
// which no listing can tell from the padding after a name.
std::string NameKey(const std::string& latin1) {
  const size_t end = latin1.find_last_not_of(' ');
  return FoldAmigaCase(latin1.substr(0, end == std::string::npos ? 0 : end + 1));
}

// The key of an entry of the folder `folderKey` ("" the top, whose entries
// are volumes).
std::string ChildKey(const std::string& folderKey, const std::string& latin1) {
  if (folderKey.empty()) return NameKey(latin1) + ":";
  return folderKey + (folderKey.back() == ':' ? "" : "/") + NameKey(latin1);
}

int ErrorOf(LinkResult result) {
  switch (result) {
    case LinkResult::kDone:
      return 0;
    case LinkResult::kRefused:
      return -EACCES;
    case LinkResult::kCancelled:
      return -EINTR;
    default:
      return -EIO;
  }
}

}  // namespace

// A local file of the cache folder, removed when the last user lets it go.
struct AmigaFs::CachedFile {
  std::string path;
  int fd = -1;
  // Hands the file over to another owner: it stays when this one goes.
  std::string Disown() { return std::exchange(path, std::string()); }
  ~CachedFile() {
    if (fd >= 0) close(fd);
    if (!path.empty()) unlink(path.c_str());
  }
};

struct AmigaFs::Node {
  enum class Kind { kRoot, kImage, kVolume, kDirectory, kFile };
  Kind kind = Kind::kRoot;
  const Image* image = nullptr;
  std::string amigaPath;  // "DH0:", "DH0:Work/readme"
  std::string key;        // what every cache finds it by
  std::string parentKey;  // the key of the folder that lists it
  std::string name;       // its own name, Latin-1, the Amiga's spelling
  std::optional<uint64_t> size;
  int64_t timeMs = 0;
  bool IsFolder() const {
    return kind == Kind::kRoot || kind == Kind::kVolume || kind == Kind::kDirectory;
  }
};

// A folder to be listed.
struct AmigaFs::Folder {
  std::string key;
  std::string amigaPath;
  Node::Kind kind = Node::Kind::kRoot;
};

// The bytes of an Amiga file or an image: a fetch while they arrive, a copy
// once they are all here.
struct AmigaFs::FileData {
  enum class State { kWaiting, kRunning, kComplete, kFailed };
  Node node;
  std::string path;  // the local file; the part file beside it while it arrives
  int fd = -1;
  State state = State::kWaiting;
  uint64_t bytes = 0;
  std::optional<uint64_t> total;
  int users = 0;  // open handles, and opens waiting for the whole file
  uint32_t completedAt = 0;
  std::shared_ptr<Task> task;
  bool Ended() const { return state == State::kComplete || state == State::kFailed; }
  ~FileData() {
    if (fd >= 0) close(fd);
    unlink(path.c_str());
    unlink((path + kPartSuffix).c_str());
  }
};

// An entry as its folder's listing gave it, and what was learned of it since.
struct AmigaFs::Entry {
  std::string name;  // Latin-1, the Amiga's spelling
  bool directory = false;
  std::optional<uint64_t> size;  // as the Amiga announced it, or as sent from here
  std::shared_ptr<FileData> copy;
  std::optional<int64_t> changedAtMs;  // sent from here since the listing
};

struct AmigaFs::Listing {
  std::string amigaPath;  // "" for the volumes
  uint32_t madeAt = 0;
  int64_t timeMs = 0;
  std::vector<Entry> entries;                     // only names the mount may show, each once
  std::unordered_map<std::string, size_t> index;  // by NameKey
  Entry* Find(const std::string& nameKey) {
    const auto found = index.find(nameKey);
    return found == index.end() ? nullptr : &entries[found->second];
  }
  Entry& Add(Entry entry) {
    index.emplace(NameKey(entry.name), entries.size());
    entries.push_back(std::move(entry));
    return entries.back();
  }
};

// A file written here: its bytes, and whether and how they are to be sent.
struct AmigaFs::Pending {
  Node node;
  std::shared_ptr<CachedFile> file;
  bool onAmiga = false;  // it replaces a file the Amiga has
  int writers = 0;       // handles open for writing
  bool written = false;  // written since it was last sent
  bool unsent = true;    // holds what the Amiga has not got
  bool sending = false;
  uint64_t changes = 0;   // counts every change, to tell whether one came during a send
  uint32_t closedAt = 0;  // the last close of a writer
  uint64_t closeOrder = 0;
  int64_t changedAtMs = 0;
};

struct AmigaFs::Handle {
  std::shared_ptr<FileData> data;    // an Amiga file or an image being read
  std::shared_ptr<Pending> pending;  // a file written here
  bool writing = false;
  bool append = false;
};

// One request for the link thread.
struct AmigaFs::Task {
  std::function<void()> run;      // on the link thread without the lock; stores its outcome
  std::function<void()> dropped;  // under the lock, when it goes without having run
  bool started = false;
  bool done = false;
  int waiters = 0;
  int error = 0;
  std::shared_ptr<Listing> listing;
};

// A send that failed where no close could say so: the next open says it.
struct AmigaFs::Note {
  int error = -EIO;
  Node node;
};

AmigaFs::AmigaFs(AmigaLink& link, Clock& clock, std::string cacheFolder, FsOptions options)
    : link_(link),
      clock_(clock),
      cacheFolder_(std::move(cacheFolder)),
      options_(std::move(options)),
      lastClock_(clock.NowMs()) {
  worker_ = std::thread([this] { Serve(); });
}

AmigaFs::~AmigaFs() {
  StopSoon();
  {
    std::lock_guard lock(mutex_);
    changed_.notify_all();
  }
  worker_.join();
  for (const auto& [key, pending] : pending_) {
    if (pending->unsent) Log(texts::kNotSentStopped, pending->node);
  }
}

void AmigaFs::SetInterruptCheck(std::function<bool()> interrupted) {
  interrupted_ = std::move(interrupted);
}

void AmigaFs::StopSoon() noexcept {
  stopping_ = true;
  link_.Cancel();
}

bool AmigaFs::Interrupted() const { return stopping_ || (interrupted_ && interrupted_()); }

bool AmigaFs::WaitUntil(Lock& lock, const std::function<bool()>& done) {
  while (!done()) {
    if (Interrupted()) return false;
    changed_.wait_for(lock, kLookEvery);
  }
  return true;
}

int64_t AmigaFs::NowTimeMs() {
  const uint32_t now = clock_.NowMs();
  elapsedMs_ += ElapsedMs(lastClock_, now);
  lastClock_ = now;
  return elapsedMs_;
}

bool AmigaFs::Fresh(uint32_t since) const {
  return ElapsedMs(since, clock_.NowMs()) < options_.cacheLifetimeMs;
}

void AmigaFs::Log(const char* pattern, const Node& node) {
  if (!options_.log) return;
  char line[1024];
  std::snprintf(line, sizeof line, pattern, Latin1ToUtf8(node.amigaPath).value_or("?").c_str());
  options_.log(line);
}

void AmigaFs::DropCaches() {
  std::lock_guard lock(mutex_);
  listings_.clear();
  imageCopies_.clear();
}

std::shared_ptr<AmigaFs::CachedFile> AmigaFs::NewLocalFile() {
  auto file = std::make_shared<CachedFile>();
  file->path = cacheFolder_ + "/" + std::to_string(nextFile_++);
  file->fd = open(file->path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (file->fd < 0) return nullptr;
  return file;
}

// The link thread ---------------------------------------------------------

void AmigaFs::Serve() {
  Lock lock(mutex_);
  while (!stopping_) {
    std::shared_ptr<Task> task;
    if (!queue_.empty()) {
      task = queue_.front();
      queue_.pop_front();
    } else if (const auto due = DuePending()) {
      task = SendTask(due, false);
    }
    if (!task) {
      // A file waiting for its delay is looked at again soon; otherwise only a
      // new request, a close or the end wakes this thread.
      const bool waiting = std::any_of(pending_.begin(), pending_.end(), [](const auto& item) {
        return item.second->unsent && !item.second->sending && item.second->writers == 0;
      });
      if (waiting) {
        changed_.wait_for(lock, kLookEvery);
      } else {
        changed_.wait(lock);
      }
      continue;
    }
    // Forgets a cancel meant for the request before; one for this task can
    // only come once it is the running one.
    link_.Begin();
    task->started = true;
    running_ = task;
    lock.unlock();
    task->run();
    lock.lock();
    running_.reset();
    task->done = true;
    changed_.notify_all();
  }
  while (!queue_.empty()) Drop(queue_.front());
}

void AmigaFs::Submit(const std::shared_ptr<Task>& task) {
  queue_.push_back(task);
  changed_.notify_all();
}

void AmigaFs::Drop(const std::shared_ptr<Task>& task) {
  const auto queued = std::find(queue_.begin(), queue_.end(), task);
  if (queued != queue_.end()) queue_.erase(queued);
  task->done = true;
  task->error = -EINTR;
  if (task->dropped) task->dropped();
  changed_.notify_all();
}

void AmigaFs::Cancel(const std::shared_ptr<Task>& task) {
  if (!task || task->done) return;
  if (!task->started) {
    Drop(task);
  } else if (running_ == task) {
    link_.Cancel();
  }
}

bool AmigaFs::Settle(uint32_t timeoutMs) {
  Lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [this] { return queue_.empty() && !running_ && !DuePending(); });
}

void AmigaFs::SendWaiting() {
  Lock lock(mutex_);
  sendAll_ = true;
  changed_.notify_all();
  // Looks again now and then: a stop signal cannot wake this wait.
  while (!stopping_ && (!queue_.empty() || running_ ||
                        std::any_of(pending_.begin(), pending_.end(), [](const auto& item) {
                          return item.second->unsent && item.second->writers == 0;
                        }))) {
    changed_.wait_for(lock, kLookEvery);
  }
  sendAll_ = false;
}

// Listings ------------------------------------------------------------------

std::shared_ptr<AmigaFs::Listing> AmigaFs::FreshListing(const std::string& key) {
  const auto found = listings_.find(key);
  if (found == listings_.end() || !Fresh(found->second->madeAt)) return nullptr;
  return found->second;
}

std::shared_ptr<AmigaFs::Listing> AmigaFs::BuildListing(const Folder& folder,
                                                        std::vector<RawEntry> raw,
                                                        const std::vector<VolumeEntry>& volumes) {
  auto listing = std::make_shared<Listing>();
  listing->amigaPath = folder.amigaPath;
  listing->madeAt = clock_.NowMs();
  // Every listing shows a time of its own, later than the one before.
  lastListingTimeMs_ = std::max(NowTimeMs(), lastListingTimeMs_ + 1);
  listing->timeMs = lastListingTimeMs_;
  std::vector<std::optional<uint64_t>> sizes;  // of the volumes
  if (folder.kind == Node::Kind::kRoot) {
    raw.clear();
    for (const VolumeEntry& volume : volumes) {
      if (IsImageName(volume.name)) continue;
      raw.push_back({volume.name, true});
      sizes.push_back(volume.bytes);
    }
  }
  listing->entries.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    RawEntry& entry = raw[i];
    if (!IsSafeEntryName(entry.name) || !Latin1ToUtf8(entry.name)) continue;
    const std::string key = ChildKey(folder.key, entry.name);
    if (listing->index.count(NameKey(entry.name)) != 0) continue;  // twins: the first counts
    Entry kept;
    // A name that was sent with spaces at its end is listed without them.
    const auto spelled = spellings_.find(key);
    kept.name = spelled != spellings_.end() ? spelled->second : std::move(entry.name);
    kept.directory = entry.directory;
    if (folder.kind == Node::Kind::kRoot) kept.size = sizes[i];
    listing->Add(std::move(kept));
  }
  // What was learned with older listings goes with them.
  for (auto it = listings_.begin(); it != listings_.end();) {
    it = Fresh(it->second->madeAt) ? std::next(it) : listings_.erase(it);
  }
  listings_[folder.key] = listing;
  return listing;
}

int AmigaFs::ListingFor(Lock& lock, const Folder& folder, std::shared_ptr<Listing>* listing) {
  if (auto fresh = FreshListing(folder.key)) {
    *listing = fresh;
    return 0;
  }
  std::shared_ptr<Task>& slot = listingTasks_[folder.key];
  if (!slot) {
    auto task = std::make_shared<Task>();
    Task* self = task.get();
    task->run = [this, self, folder] {
      std::vector<RawEntry> raw;
      std::vector<VolumeEntry> volumes;
      int error = 0;
      if (folder.kind == Node::Kind::kRoot) {
        auto listed = link_.Volumes();
        if (listed) {
          volumes = std::move(*listed);
        } else {
          error = -EIO;
        }
      } else {
        switch (link_.Directory(folder.amigaPath, &raw)) {
          case LinkResult::kDone:
            break;
          case LinkResult::kRefused:
            // A volume without a folder (a drive without a disk), or a folder
            // gone since its parent was listed.
            error = folder.kind == Node::Kind::kVolume ? -ENOMEDIUM : -ENOENT;
            break;
          case LinkResult::kCancelled:
            error = -EINTR;
            break;
          default:
            error = -EIO;
            break;
        }
      }
      std::lock_guard relock(mutex_);
      if (error == 0) {
        self->listing = BuildListing(folder, std::move(raw), volumes);
      } else if (error == -ENOENT) {
        const size_t cut = folder.key.find_last_of('/');
        listings_.erase(cut == std::string::npos ? folder.key.substr(0, folder.key.find(':') + 1)
                                                 : folder.key.substr(0, cut));
      }
      self->error = error;
      const auto mine = listingTasks_.find(folder.key);
      if (mine != listingTasks_.end() && mine->second.get() == self) listingTasks_.erase(mine);
    };
    task->dropped = [this, self, key = folder.key] {
      const auto mine = listingTasks_.find(key);
      if (mine != listingTasks_.end() && mine->second.get() == self) listingTasks_.erase(mine);
    };
    slot = task;
    Submit(task);
  }
  // A listing under way is shared by everyone who needs it.
  const std::shared_ptr<Task> task = slot;
  ++task->waiters;
  const bool ended = WaitUntil(lock, [&task] { return task->done; });
  --task->waiters;
  if (!ended) {
    if (task->waiters == 0 && !task->started) Drop(task);
    return -EINTR;
  }
  if (task->error != 0) return task->error;
  // The listing just made serves those who waited for it, whatever its age.
  *listing = task->listing;
  return 0;
}

int AmigaFs::Resolve(Lock& lock, const std::string& path, Node* node) {
  const std::vector<std::string> parts = Components(path);
  *node = Node{};
  if (parts.empty()) return 0;
  if (parts.size() == 1) {
    if (const Image* image = ImageNamed(parts[0])) {
      node->kind = Node::Kind::kImage;
      node->image = image;
      node->key = image->name;
      node->name = image->name;
      node->size = image->bytes;
      return 0;
    }
  }
  std::vector<std::string> names;
  std::vector<std::string> keys;
  for (const std::string& part : parts) {
    const auto name = Utf8ToLatin1(part);
    if (!name || !IsSafeEntryName(*name)) return -ENOENT;
    keys.push_back(ChildKey(keys.empty() ? "" : keys.back(), *name));
    names.push_back(*name);
  }
  const size_t last = parts.size() - 1;
  if (last > 0) {
    // A file written here, or one being fetched, needs no listing to be found.
    if (const auto pending = PendingAt(keys[last])) {
      *node = pending->node;
      node->size = SizeOf(pending->file->fd);
      node->timeMs = pending->changedAtMs;
      return 0;
    }
    const auto fetch = fetches_.find(keys[last]);
    if (fetch != fetches_.end()) {
      *node = fetch->second->node;
      if (fetch->second->total) node->size = fetch->second->total;
      return 0;
    }
  }
  // A fresh listing vouches for its folder: the walk starts at the deepest one.
  size_t level = last;
  std::shared_ptr<Listing> listing = FreshListing(level == 0 ? "" : keys[level - 1]);
  while (!listing && level > 0) {
    --level;
    listing = FreshListing(level == 0 ? "" : keys[level - 1]);
  }
  Folder folder;  // the folder of `level`, when it has to be listed
  for (; level <= last; ++level) {
    if (!listing) {
      if (const int error = ListingFor(lock, folder, &listing); error != 0) return error;
    }
    const std::string folderKey = level == 0 ? "" : keys[level - 1];
    const Entry* entry = listing->Find(NameKey(names[level]));
    if (!entry) {
      const auto note = level == last ? notes_.find(keys[level]) : notes_.end();
      if (note == notes_.end()) return -ENOENT;
      *node = note->second->node;  // it shows until an open has said what happened
      return 0;
    }
    Node child;
    child.kind = level == 0         ? Node::Kind::kVolume
                 : entry->directory ? Node::Kind::kDirectory
                                    : Node::Kind::kFile;
    child.amigaPath = level == 0 ? entry->name + ":" : JoinPath(listing->amigaPath, entry->name);
    // Deeper than the link can name: nothing below it is ever asked for.
    if (!FitsAmigaPath(child.amigaPath)) return -ENAMETOOLONG;
    child.key = keys[level];
    child.parentKey = folderKey;
    child.name = entry->name;
    child.size = entry->size;
    child.timeMs = entry->changedAtMs.value_or(listing->timeMs);
    if (level < last && !child.IsFolder()) return -ENOTDIR;
    *node = std::move(child);
    folder = Folder{node->key, node->amigaPath, node->kind};
    listing = level < last ? FreshListing(node->key) : nullptr;
  }
  return 0;
}

AmigaFs::Entry* AmigaFs::EntryOf(const Node& node) {
  if (node.kind != Node::Kind::kFile) return nullptr;
  const auto listing = listings_.find(node.parentKey);
  return listing == listings_.end() ? nullptr : listing->second->Find(NameKey(node.name));
}

std::shared_ptr<AmigaFs::Pending> AmigaFs::PendingAt(const std::string& key) {
  const auto found = pending_.find(key);
  return found == pending_.end() ? nullptr : found->second;
}

Attr AmigaFs::AttrOf(const Node& node) {
  Attr attr;
  attr.timeMs = node.timeMs;
  switch (node.kind) {
    case Node::Kind::kRoot:
      attr.directory = true;
      break;
    case Node::Kind::kImage:
      attr.size = node.image->bytes;
      attr.sizeKnown = true;
      break;
    case Node::Kind::kVolume:
    case Node::Kind::kDirectory:
      attr.directory = true;
      attr.writable = !options_.readOnly;
      break;
    case Node::Kind::kFile:
      attr.writable = !options_.readOnly;
      attr.sizeKnown = node.size.has_value();
      attr.size = node.size.value_or(0);
      break;
  }
  return attr;
}

int AmigaFs::GetAttr(const std::string& path, Attr* attr) {
  Lock lock(mutex_);
  Node node;
  if (const int error = Resolve(lock, path, &node); error != 0) return error;
  if (node.kind == Node::Kind::kFile && !node.size) {
    // Opened and on its way: its size is the Amiga's next word. A program
    // that looks at it after the open (cp, rsync) would take a 0 for the end.
    const auto fetch = fetches_.find(node.key);
    if (fetch != fetches_.end() && !PendingAt(node.key)) {
      const std::shared_ptr<FileData> data = fetch->second;
      if (!WaitUntil(lock, [&data] { return data->total || data->Ended(); })) return -EINTR;
      node.size = data->total;
    }
  }
  *attr = AttrOf(node);
  return 0;
}

int AmigaFs::ReadDir(const std::string& path, std::vector<ListedName>* names) {
  Lock lock(mutex_);
  Node node;
  if (const int error = Resolve(lock, path, &node); error != 0) return error;
  if (!node.IsFolder()) return -ENOTDIR;
  std::shared_ptr<Listing> listing;
  const int error = ListingFor(lock, Folder{node.key, node.amigaPath, node.kind}, &listing);
  if (error != 0) return error;
  // Everything below comes from this one listing and what is known here, under
  // the lock: nothing is looked up again, whatever the listing's age.
  names->clear();
  names->reserve(listing->entries.size() + 2);
  if (node.kind == Node::Kind::kRoot) {
    for (const Image& image : kImages) {
      Attr attr;
      attr.size = image.bytes;
      attr.sizeKnown = true;
      names->push_back({image.name, attr});
    }
  }
  for (const Entry& entry : listing->entries) {
    Attr attr;
    attr.directory = entry.directory;
    attr.writable = !options_.readOnly;
    attr.size = entry.directory ? 0 : entry.size.value_or(0);
    attr.sizeKnown = !entry.directory && entry.size.has_value();
    attr.timeMs = entry.changedAtMs.value_or(listing->timeMs);
    const std::string key = ChildKey(node.key, entry.name);
    if (const auto pending = PendingAt(key)) {
      attr.size = SizeOf(pending->file->fd);
      attr.sizeKnown = true;
      attr.timeMs = pending->changedAtMs;
    }
    names->push_back({*Latin1ToUtf8(entry.name), attr});
  }
  // Files written here, or that failed to go, that the Amiga does not list.
  auto unlisted = [&](const Node& file) {
    return file.parentKey == node.key && !listing->Find(NameKey(file.name));
  };
  for (const auto& [key, pending] : pending_) {
    if (!unlisted(pending->node)) continue;
    Attr attr = AttrOf(pending->node);
    attr.size = SizeOf(pending->file->fd);
    attr.sizeKnown = true;
    attr.timeMs = pending->changedAtMs;
    names->push_back({*Latin1ToUtf8(pending->node.name), attr});
  }
  for (const auto& [key, note] : notes_) {
    if (unlisted(note->node) && !PendingAt(key)) {
      names->push_back({*Latin1ToUtf8(note->node.name), AttrOf(note->node)});
    }
  }
  return 0;
}

int AmigaFs::StatFs(const std::string& path, SpaceInfo* space) {
  Lock lock(mutex_);
  *space = SpaceInfo{};
  std::shared_ptr<Listing> volumes;
  if (const int error = ListingFor(lock, Folder{}, &volumes); error != 0) return error;
  const std::vector<std::string> parts = Components(path);
  const auto name = parts.empty() ? std::nullopt : Utf8ToLatin1(parts[0]);
  for (const Entry& volume : volumes->entries) {
    if (name && NameKey(*name) != NameKey(volume.name)) continue;
    if (!volume.size) continue;
    space->bytes += *volume.size;
    space->known = true;
  }
  return 0;
}

// Reading -------------------------------------------------------------------

std::shared_ptr<AmigaFs::FileData> AmigaFs::DataFor(const Node& node) {
  // A copy that is still trusted.
  if (node.image) {
    const auto copy = imageCopies_.find(node.image->name);
    if (copy != imageCopies_.end()) {
      if (Fresh(copy->second->completedAt)) return copy->second;
      imageCopies_.erase(copy);  // its readers keep it; the cache lets it go
    }
  } else if (const Entry* entry = EntryOf(node);
             entry && entry->copy && FreshListing(node.parentKey)) {
    return entry->copy;
  }
  // A fetch under way is shared.
  const auto under = fetches_.find(node.key);
  if (under != fetches_.end()) return under->second;
  auto data = std::make_shared<FileData>();
  data->node = node;
  data->path = cacheFolder_ + "/" + std::to_string(nextFile_++);
  auto task = std::make_shared<Task>();
  std::weak_ptr<FileData> weak = data;
  task->run = [this, weak, node] {
    const auto fetching = weak.lock();
    if (!fetching) return;
    const Fetch what = node.image ? node.image->fetch : Fetch::kFile;
    const LinkResult result = link_.Receive(
        what, node.amigaPath, fetching->path,
        [this, fetching](uint64_t bytes, uint64_t total) { OnProgress(fetching, bytes, total); });
    std::lock_guard relock(mutex_);
    FinishFetch(fetching, result);
  };
  task->dropped = [this, weak] {
    if (const auto dropped = weak.lock()) FinishFetch(dropped, LinkResult::kCancelled);
  };
  data->task = task;
  fetches_[node.key] = data;
  Submit(task);
  return data;
}

void AmigaFs::OnProgress(const std::shared_ptr<FileData>& data, uint64_t bytes, uint64_t total) {
  std::lock_guard lock(mutex_);
  data->state = FileData::State::kRunning;
  if (data->fd < 0) data->fd = open((data->path + kPartSuffix).c_str(), O_RDONLY | O_CLOEXEC);
  data->bytes = bytes;
  data->total = total;
  if (Entry* entry = EntryOf(data->node)) entry->size = total;  // the size the Amiga announced
  changed_.notify_all();
}

void AmigaFs::FinishFetch(const std::shared_ptr<FileData>& data, LinkResult result) {
  const auto mine = fetches_.find(data->node.key);
  if (mine != fetches_.end() && mine->second == data) fetches_.erase(mine);
  data->task.reset();
  data->state = FileData::State::kFailed;
  if (result == LinkResult::kDone) {
    if (data->fd < 0) data->fd = open(data->path.c_str(), O_RDONLY | O_CLOEXEC);
    if (data->fd >= 0) {
      data->state = FileData::State::kComplete;
      data->bytes = SizeOf(data->fd);
      data->total = data->bytes;
      data->completedAt = clock_.NowMs();
      if (data->node.image) {
        imageCopies_[data->node.image->name] = data;
      } else if (Entry* entry = EntryOf(data->node)) {
        entry->size = data->bytes;
        entry->copy = data;
      }
    }
  } else if (result == LinkResult::kRefused && !data->node.image) {
    listings_.erase(data->node.parentKey);  // gone since it was listed: listed afresh next time
  }
  changed_.notify_all();
}

void AmigaFs::LetGo(const std::shared_ptr<FileData>& data) {
  // The last reader gone before the end: the rest is not fetched, and the
  // next open starts afresh instead of joining the fetch that ends.
  if (--data->users > 0 || data->Ended()) return;
  const auto mine = fetches_.find(data->node.key);
  if (mine != fetches_.end() && mine->second == data) fetches_.erase(mine);
  Cancel(data->task);
}

int AmigaFs::Read(uint64_t handle, char* buffer, size_t size, off_t offset) {
  Lock lock(mutex_);
  Handle* h = Find(handle);
  if (!h) return -EBADF;
  int fd = -1;
  size_t count = size;
  if (h->pending) {
    fd = h->pending->file->fd;
  } else {
    const std::shared_ptr<FileData> data = h->data;
    const uint64_t end = static_cast<uint64_t>(offset) + size;
    const bool here = WaitUntil(lock, [&] {
      return data->Ended() || (data->total && static_cast<uint64_t>(offset) >= *data->total) ||
             data->bytes >= end;
    });
    if (!here) return -EINTR;
    if (data->total && static_cast<uint64_t>(offset) >= *data->total) return 0;
    if (data->bytes < end) {
      if (data->state != FileData::State::kComplete) return -EIO;
      count = static_cast<size_t>(data->bytes - static_cast<uint64_t>(offset));
    }
    fd = data->fd;
  }
  lock.unlock();
  const ssize_t got = pread(fd, buffer, count, offset);
  return got < 0 ? -EIO : static_cast<int>(got);
}

// Opening -------------------------------------------------------------------

AmigaFs::Handle* AmigaFs::Find(uint64_t handle) {
  const auto found = handles_.find(handle);
  return found == handles_.end() ? nullptr : found->second.get();
}

uint64_t AmigaFs::AddHandle(std::unique_ptr<Handle> handle) {
  const uint64_t id = nextHandle_++;
  handles_[id] = std::move(handle);
  return id;
}

void AmigaFs::Changed(Pending& pending) {
  ++pending.changes;
  pending.unsent = true;
  pending.changedAtMs = NowTimeMs();
}

int AmigaFs::OpenLocked(Lock& lock, const Node& node, int flags, Opened* opened) {
  if (node.IsFolder()) return -EISDIR;
  const bool writing = (flags & O_ACCMODE) != O_RDONLY || (flags & O_TRUNC) != 0;
  if (writing && (options_.readOnly || node.kind == Node::Kind::kImage)) return -EROFS;
  const auto note = notes_.find(node.key);
  if (note != notes_.end()) {
    const int error = note->second->error;
    notes_.erase(note);
    return error;
  }
  auto handle = std::make_unique<Handle>();
  std::shared_ptr<Pending> pending = PendingAt(node.key);
  if (!writing) {
    if (pending) {
      handle->pending = pending;
    } else {
      handle->data = DataFor(node);
      ++handle->data->users;
      opened->streamed = handle->data->state != FileData::State::kComplete;
    }
    opened->handle = AddHandle(std::move(handle));
    return 0;
  }
  if (!pending) {
    pending = std::make_shared<Pending>();
    pending->node = node;
    pending->onAmiga = true;
    pending->unsent = false;
    pending->file = NewLocalFile();
    if (!pending->file) return -EIO;
    if ((flags & O_TRUNC) == 0) {
      // Changing part of a file: its bytes come first.
      const std::shared_ptr<FileData> current = DataFor(node);
      ++current->users;
      const bool here = WaitUntil(lock, [&current] { return current->Ended(); });
      LetGo(current);
      if (!here) return -EINTR;
      if (current->state != FileData::State::kComplete) return -EIO;
      if (!CopyBytes(current->fd, pending->file->fd)) return -EIO;
      // Another open may have made one meanwhile: it counts.
      if (const auto other = PendingAt(node.key)) pending = other;
    }
    pending->changedAtMs = node.timeMs;
    pending_[node.key] = pending;
  }
  if ((flags & O_TRUNC) != 0) {
    if (ftruncate(pending->file->fd, 0) != 0) return -EIO;
    Changed(*pending);
  }
  ++pending->writers;
  handle->pending = pending;
  handle->writing = true;
  handle->append = (flags & O_APPEND) != 0;
  opened->handle = AddHandle(std::move(handle));
  return 0;
}

int AmigaFs::Open(const std::string& path, int flags, Opened* opened) {
  Lock lock(mutex_);
  *opened = Opened{};
  Node node;
  if (const int error = Resolve(lock, path, &node); error != 0) return error;
  return OpenLocked(lock, node, flags, opened);
}

int AmigaFs::NewNode(Lock& lock, const std::string& path, Node* folder, Node* node) {
  const size_t slash = path.find_last_of('/');
  const std::string folderPath = slash == std::string::npos ? "" : path.substr(0, slash);
  const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  if (const int error = Resolve(lock, folderPath, folder); error != 0) return error;
  if (!folder->IsFolder()) return -ENOTDIR;
  if (folder->kind == Node::Kind::kRoot) {
    return ImageNamed(leaf) ? -EROFS : -EPERM;  // the top holds only the volumes
  }
  const auto name = Utf8ToLatin1(leaf);
  if (!name) return -EILSEQ;
  if (!IsSafeEntryName(*name)) return -EINVAL;
  *node = Node{};
  node->kind = Node::Kind::kFile;
  node->amigaPath = JoinPath(folder->amigaPath, *name);
  if (!FitsAmigaPath(node->amigaPath)) return -ENAMETOOLONG;
  node->key = ChildKey(folder->key, *name);
  node->parentKey = folder->key;
  node->name = *name;
  return 0;
}

int AmigaFs::Create(const std::string& path, Opened* opened) {
  if (options_.readOnly) return -EROFS;
  Lock lock(mutex_);
  *opened = Opened{};
  Node folder;
  Node node;
  if (const int error = NewNode(lock, path, &folder, &node); error != 0) return error;
  Node existing;
  const int found = Resolve(lock, path, &existing);
  if (found == 0) return OpenLocked(lock, existing, O_WRONLY | O_TRUNC, opened);
  if (found != -ENOENT) return found;
  auto pending = std::make_shared<Pending>();
  pending->node = node;
  pending->file = NewLocalFile();
  if (!pending->file) return -EIO;
  Changed(*pending);  // an empty file is a file too
  pending->writers = 1;
  pending_[node.key] = pending;
  auto handle = std::make_unique<Handle>();
  handle->pending = pending;
  handle->writing = true;
  opened->handle = AddHandle(std::move(handle));
  return 0;
}

// Writing -------------------------------------------------------------------

int AmigaFs::Write(uint64_t handle, const char* buffer, size_t size, off_t offset) {
  std::lock_guard lock(mutex_);
  Handle* h = Find(handle);
  if (!h) return -EBADF;
  if (!h->writing) return -EBADF;
  Pending& pending = *h->pending;
  // The kernel's idea of the end may be older than the file's.
  if (h->append) offset = static_cast<off_t>(SizeOf(pending.file->fd));
  if (static_cast<uint64_t>(offset) + size >= kLargestFileSize) return -EFBIG;
  const ssize_t put = pwrite(pending.file->fd, buffer, size, offset);
  if (put < 0) return -EIO;
  Changed(pending);
  pending.written = true;
  return static_cast<int>(put);
}

int AmigaFs::Truncate(const std::string& path, const uint64_t* handle, off_t size) {
  Lock lock(mutex_);
  Handle* h = handle ? Find(*handle) : nullptr;
  std::shared_ptr<Pending> pending = h && h->writing ? h->pending : nullptr;
  Node node;
  if (!pending) {
    if (const int error = Resolve(lock, path, &node); error != 0) return error;
    pending = PendingAt(node.key);
  }
  if (pending) {
    if (static_cast<uint64_t>(size) >= kLargestFileSize) return -EFBIG;
    if (ftruncate(pending->file->fd, size) != 0) return -EIO;
    Changed(*pending);
    pending->written = true;
    if (pending->writers == 0) {
      pending->closedAt = clock_.NowMs();
      pending->closeOrder = ++closes_;
    }
    changed_.notify_all();
    return 0;
  }
  if (node.IsFolder()) return -EISDIR;
  if (options_.readOnly || node.kind == Node::Kind::kImage) return -EROFS;
  if (node.size && *node.size == static_cast<uint64_t>(size)) return 0;
  // Cutting a file that is not open for writing would take a whole round trip
  // behind the caller's back; open it for writing instead.
  return -EPERM;
}

std::shared_ptr<AmigaFs::Pending> AmigaFs::DuePending() {
  // One look at the clock for all: files closed in turn come due in turn.
  const uint32_t now = clock_.NowMs();
  std::shared_ptr<Pending> first;
  for (const auto& [key, pending] : pending_) {
    if (!pending->unsent || pending->sending || pending->writers > 0) continue;
    if (!sendAll_ && ElapsedMs(pending->closedAt, now) < options_.sendDelayMs) continue;
    if (!first || pending->closeOrder < first->closeOrder) first = pending;
  }
  return first;
}

std::shared_ptr<AmigaFs::Task> AmigaFs::SendTask(const std::shared_ptr<Pending>& pending,
                                                 bool atClose) {
  auto task = std::make_shared<Task>();
  // What goes is the file as it is now; changes made during the send stay to be sent.
  const auto sent = NewLocalFile();
  if (!sent || !CopyBytes(pending->file->fd, sent->fd)) {
    task->run = [] {};
    FinishSend(pending, nullptr, pending->changes, atClose, LinkResult::kLocalError, *task);
    return task;
  }
  const uint64_t changes = pending->changes;
  const Node target = pending->node;
  pending->sending = true;
  pending->written = false;
  Task* self = task.get();
  task->run = [this, self, pending, sent, changes, atClose, target] {
    const LinkResult result = link_.Send(sent->path, target.amigaPath);
    std::lock_guard relock(mutex_);
    FinishSend(pending, sent, changes, atClose, result, *self);
  };
  task->dropped = [pending, atClose] {
    pending->sending = false;
    // A close that gave up takes its send with it; one that waited for its
    // delay goes at the next chance.
    if (atClose) pending->unsent = false;
  };
  return task;
}

void AmigaFs::FinishSend(const std::shared_ptr<Pending>& pending,
                         const std::shared_ptr<CachedFile>& sent, uint64_t changes, bool atClose,
                         LinkResult result, Task& task) {
  pending->sending = false;
  const std::string key = pending->node.key;
  const bool unchanged = pending->changes == changes;
  task.error = ErrorOf(result);
  if (result == LinkResult::kDone) {
    pending->onAmiga = true;
    notes_.erase(key);
    const Node& node = pending->node;
    if (node.name.back() == ' ') spellings_[key] = node.name;
    // The folder's listing learns of it: no listing again for the next name.
    const auto listing = listings_.find(node.parentKey);
    if (listing != listings_.end()) {
      Entry* entry = listing->second->Find(NameKey(node.name));
      if (!entry) entry = &listing->second->Add(Entry{node.name, false, {}, nullptr, {}});
      entry->size = SizeOf(sent->fd);
      entry->changedAtMs = NowTimeMs();
      // What was sent is what the Amiga now holds: the next reader gets it from here.
      const int fd = dup(sent->fd);
      if (fd >= 0) {
        auto copy = std::make_shared<FileData>();
        copy->node = node;
        copy->path = sent->Disown();
        copy->fd = fd;
        copy->state = FileData::State::kComplete;
        copy->bytes = *entry->size;
        copy->total = copy->bytes;
        copy->completedAt = clock_.NowMs();
        entry->copy = copy;
      }
    }
    if (unchanged) pending->unsent = false;
  } else {
    // Never tried again behind the user's back: dropped, and said where it is seen.
    pending->unsent = false;
    pending->written = false;
    if (!atClose && result != LinkResult::kCancelled) {
      auto note = std::make_shared<Note>();
      note->error = task.error;
      note->node = pending->node;
      notes_[key] = note;
      Log(result == LinkResult::kRefused ? texts::kNotSentRefused : texts::kNotSentFailed,
          pending->node);
    }
  }
  const auto mine = pending_.find(key);
  if (!pending->unsent && pending->writers == 0 && mine != pending_.end() &&
      mine->second == pending) {
    pending_.erase(mine);
  }
  changed_.notify_all();
}

int AmigaFs::SendNow(Lock& lock, const std::shared_ptr<Pending>& pending) {
  // One send at a time: a send under way from another close goes first.
  if (!WaitUntil(lock, [&pending] { return !pending->sending; })) return -EINTR;
  if (!pending->unsent) return 0;  // that send took it
  const std::shared_ptr<Task> task = SendTask(pending, true);
  if (task->done || task->error != 0) return task->error;
  Submit(task);
  if (!WaitUntil(lock, [&task] { return task->done; })) {
    Cancel(task);
    return -EINTR;
  }
  return task->error;
}

int AmigaFs::Flush(uint64_t handle) {
  Lock lock(mutex_);
  Handle* h = Find(handle);
  if (!h) return -EBADF;
  // A close that wrote to a file the Amiga has sends it; a new file waits
  // for its last close, in case it is only a temporary one.
  if (!h->writing || !h->pending->onAmiga || !h->pending->written) return 0;
  const std::shared_ptr<Pending> pending = h->pending;
  return SendNow(lock, pending);
}

int AmigaFs::Fsync(uint64_t handle) {
  Lock lock(mutex_);
  Handle* h = Find(handle);
  if (!h) return -EBADF;
  if (!h->writing || !h->pending->onAmiga || !h->pending->unsent) return 0;
  const std::shared_ptr<Pending> pending = h->pending;
  return SendNow(lock, pending);
}

int AmigaFs::Release(uint64_t handle) {
  std::lock_guard lock(mutex_);
  const auto found = handles_.find(handle);
  if (found == handles_.end()) return -EBADF;
  const std::unique_ptr<Handle> h = std::move(found->second);
  handles_.erase(found);
  if (h->data) LetGo(h->data);
  if (h->writing && --h->pending->writers == 0) {
    Pending& pending = *h->pending;
    pending.closedAt = clock_.NowMs();  // sent once its delay has passed
    pending.closeOrder = ++closes_;
    const auto mine = pending_.find(pending.node.key);
    if (!pending.unsent && mine != pending_.end() && mine->second == h->pending) {
      pending_.erase(mine);
    }
    changed_.notify_all();
  }
  return 0;
}

// What the link cannot do ----------------------------------------------------

int AmigaFs::RefuseChange(Lock& lock, const std::string& path) {
  Node node;
  if (const int error = Resolve(lock, path, &node); error != 0) return error;
  if (options_.readOnly || node.kind == Node::Kind::kImage) return -EROFS;
  return -EPERM;
}

int AmigaFs::Unlink(const std::string& path) {
  Lock lock(mutex_);
  Node node;
  if (const int error = Resolve(lock, path, &node); error != 0) return error;
  if (options_.readOnly || node.kind == Node::Kind::kImage) return -EROFS;
  if (node.IsFolder()) return -EISDIR;
  const auto pending = PendingAt(node.key);
  if (pending && !pending->onAmiga && !pending->sending) {
    // Never sent: it goes as if it had never been. Its open writers keep a nameless file.
    pending->unsent = false;
    pending_.erase(node.key);
    return 0;
  }
  if (!pending && notes_.erase(node.key) != 0 && !EntryOf(node)) return 0;
  return -EPERM;
}

int AmigaFs::Rmdir(const std::string& path) {
  Lock lock(mutex_);
  return RefuseChange(lock, path);
}

int AmigaFs::Rename(const std::string& from, const std::string& to, unsigned flags) {
  Lock lock(mutex_);
  Node source;
  if (const int error = Resolve(lock, from, &source); error != 0) return error;
  if (options_.readOnly || source.kind == Node::Kind::kImage) return -EROFS;
  const std::shared_ptr<Pending> pending = PendingAt(source.key);
  // Only a file that has not gone to the Amiga yet can move: the link has no rename.
  if (!pending || pending->onAmiga || pending->sending) return -EPERM;
  if ((flags & RENAME_EXCHANGE) != 0) return -EINVAL;
  Node folder;
  Node target;
  if (const int error = NewNode(lock, to, &folder, &target); error != 0) return error;
  Node existing;
  const int found = Resolve(lock, to, &existing);
  bool onAmiga = false;
  if (found == 0) {
    if (existing.IsFolder()) return -EISDIR;
    if (existing.key == source.key) {
      // The same name in other letters: only its spelling changes.
      pending->node.name = target.name;
      pending->node.amigaPath = target.amigaPath;
      return 0;
    }
    if ((flags & RENAME_NOREPLACE) != 0) return -EEXIST;
    const std::shared_ptr<Pending> replaced = PendingAt(existing.key);
    if (replaced && replaced->sending) return -EPERM;
    // The file it replaces keeps the Amiga's spelling of the name.
    target = existing;
    onAmiga = replaced ? replaced->onAmiga : notes_.count(existing.key) == 0 || EntryOf(existing);
    if (replaced) {
      replaced->unsent = false;
      pending_.erase(existing.key);
    }
  } else if (found != -ENOENT) {
    return found;
  }
  // The source may have gone while the target's folder was listed.
  if (PendingAt(source.key) != pending) return -ENOENT;
  pending_.erase(source.key);
  notes_.erase(target.key);
  target.size.reset();
  pending->node = target;
  pending->onAmiga = onAmiga;
  Changed(*pending);
  pending->closedAt = clock_.NowMs();  // its delay starts again under the new name
  pending->closeOrder = ++closes_;
  pending_[target.key] = pending;
  changed_.notify_all();
  return 0;
}

int AmigaFs::Chmod(const std::string& path) {
  Lock lock(mutex_);
  Node node;
  if (const int error = Resolve(lock, path, &node); error != 0) return error;
  if (options_.readOnly || node.kind == Node::Kind::kImage) return -EROFS;
  return 0;
}

int AmigaFs::Chown(const std::string& path, uid_t uid, gid_t gid) {
  Lock lock(mutex_);
  Node node;
  if (const int error = Resolve(lock, path, &node); error != 0) return error;
  if (options_.readOnly || node.kind == Node::Kind::kImage) return -EROFS;
  const bool sameOwner = uid == static_cast<uid_t>(-1) || uid == options_.uid;
  const bool sameGroup = gid == static_cast<gid_t>(-1) || gid == options_.gid;
  return sameOwner && sameGroup ? 0 : -EPERM;
}

int AmigaFs::Mkdir(const std::string&) { return options_.readOnly ? -EROFS : -EPERM; }

int AmigaFs::Utimens(const std::string& path) {
  Lock lock(mutex_);
  Node node;
  if (const int error = Resolve(lock, path, &node); error != 0) return error;
  return options_.readOnly ? -EROFS : 0;
}

}  // namespace mivo::mount
