// What AmigaFs keeps, shared by the files that make it up: the records of
// the listing cache, the fetches, the files written here and the requests of
// the link thread, and the small helpers they all use. Not for use outside
// mount/amiga_fs*.cc.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "files/part_file.h"
#include "link/file_transfer.h"
#include "link/transfer_jobs.h"
#include "mount/amiga_fs.h"
#include "mount/amiga_names.h"

namespace mivo::mount {

// The parts of a PC path ("/DH0/Work" gives DH0 and Work).
std::vector<std::string> Components(const std::string& path);
// Copies every byte of `from` into `to` from the start; false on a failure.
bool CopyBytes(int from, int to);
// The size of an open file, 0 when it cannot be told.
uint64_t SizeOf(int fd);

// The images at the top: their name, what fetches them and their size.
struct Image {
  const char* name;
  Fetch fetch;
  uint32_t bytes;
};
inline constexpr Image kImages[] = {{kRomFileName, Fetch::kRom, kRomBytes},
                                    {kDiskFileName, Fetch::kDisk, kAdfBytes}};

const Image* ImageNamed(const std::string& name);
bool IsImageName(const std::string& latin1);
// What a name is found by: its folded spelling without the spaces at its end,
// which no listing can tell from the padding after a name.
std::string NameKey(const std::string& latin1);
// The key of an entry of the folder `folderKey` ("" the top, whose entries
// are volumes).
std::string ChildKey(const std::string& folderKey, const std::string& latin1);
// The key of the folder that lists `key` ("DH0:Work" for "DH0:Work/x", ""
// for "DH0:").
std::string ParentKey(const std::string& key);
// The error number a call gives for what the link did; a refusal means what
// `refused` says for the request (a file the Amiga will not give or take, a
// folder that is not there).
int ErrorOf(Outcome result, int refused = -EACCES);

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
  int error = 0;  // why it failed
  uint32_t completedAt = 0;
  std::shared_ptr<Task> task;
  bool ahead = false;  // started ahead of a walk for its size only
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
  uint32_t usedAt = 0;    // made, or last looked at: a listing in use stays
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
  bool onAmiga = false;    // it replaces a file the Amiga has
  bool needsBase = false;  // its bytes are the Amiga's, not fetched yet
  int writers = 0;         // handles open for writing
  bool written = false;    // written since it was last sent
  bool unsent = true;      // holds what the Amiga has not got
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
  bool ahead = false;  // work ahead of a walk, which no program asked for yet
  int waiters = 0;
  int error = 0;
  std::shared_ptr<Listing> listing;
  std::weak_ptr<FileData> fetch;  // the bytes this fetch brings
};

// A piece of work ahead of a walk: a folder to list, or a file whose size
// to learn.
struct AmigaFs::Ahead {
  Node node;
};

// A send that failed where no close could say so: the next open says it.
struct AmigaFs::Note {
  int error = -EIO;
  Node node;
};

}  // namespace mivo::mount
