#include "mount/amiga_fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "browser/remote_path.h"
#include "link/file_transfer.h"
#include "link/transfer_jobs.h"
#include "mount/amiga_names.h"

namespace mivo::mount {
namespace {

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
    if (got == 0) return true;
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
  return fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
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

}  // namespace

bool IsImagePath(const std::string& path) {
  const std::vector<std::string> parts = Components(path);
  return parts.size() == 1 && ImageNamed(parts[0]) != nullptr;
}

// A local file of the cache folder, removed when the last user lets it go.
struct AmigaFs::CachedFile {
  std::string path;
  int fd = -1;
  uint32_t fetchedAt = 0;
  ~CachedFile() {
    if (fd >= 0) close(fd);
    unlink(path.c_str());
  }
};

struct AmigaFs::Listing {
  uint32_t fetchedAt = 0;
  std::vector<RawEntry> entries;  // only names the mount may show, each once
};

struct AmigaFs::Node {
  enum class Kind { kRoot, kImage, kVolume, kDirectory, kFile };
  Kind kind = Kind::kRoot;
  const Image* image = nullptr;
  std::string amigaPath;  // "DH0:", "DH0:Work/readme"
  std::string key;        // the folded Amiga path, the key of every cache
  std::string parentKey;  // the key of the folder that lists it
  std::string name;       // its own name, Latin-1
  bool IsFolder() const {
    return kind == Kind::kRoot || kind == Kind::kVolume || kind == Kind::kDirectory;
  }
};

struct AmigaFs::Handle {
  std::shared_ptr<CachedFile> file;
  bool writing = false;
  bool append = false;
  bool dirty = false;  // holds bytes the Amiga has not got yet
  Node node;
};

AmigaFs::AmigaFs(AmigaLink& link, Clock& clock, std::string cacheFolder, bool readOnly)
    : link_(link), clock_(clock), cacheFolder_(std::move(cacheFolder)), readOnly_(readOnly) {}

AmigaFs::~AmigaFs() = default;

bool AmigaFs::Fresh(uint32_t since) { return ElapsedMs(since, clock_.NowMs()) < kCacheLifetimeMs; }

void AmigaFs::DropCaches() {
  listings_.clear();
  copies_.clear();
}

std::shared_ptr<AmigaFs::CachedFile> AmigaFs::NewLocalFile(std::string* pathOnly) {
  auto file = std::make_shared<CachedFile>();
  file->path = cacheFolder_ + "/" + std::to_string(nextFile_++);
  file->fetchedAt = clock_.NowMs();
  if (pathOnly) {
    *pathOnly = file->path;
    return file;
  }
  file->fd = open(file->path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (file->fd < 0) return nullptr;
  return file;
}

int AmigaFs::ListingOf(const Node& folder, const Listing** listing) {
  const std::string key = folder.kind == Node::Kind::kRoot ? "" : folder.key;
  auto found = listings_.find(key);
  if (found != listings_.end() && Fresh(found->second->fetchedAt)) {
    *listing = found->second.get();
    return 0;
  }
  if (found != listings_.end()) listings_.erase(found);
  std::vector<RawEntry> raw;
  if (folder.kind == Node::Kind::kRoot) {
    auto volumes = link_.Volumes();
    if (!volumes) return -EIO;
    for (const std::string& name : *volumes) {
      if (!IsImageName(name)) raw.push_back({name, true});
    }
  } else {
    auto entries = link_.Directory(folder.amigaPath);
    if (!entries) return -EIO;
    raw = std::move(*entries);
  }
  auto fresh = std::make_unique<Listing>();
  fresh->fetchedAt = clock_.NowMs();
  for (RawEntry& entry : raw) {
    if (!IsSafeEntryName(entry.name) || !Latin1ToUtf8(entry.name)) continue;
    const bool twin =
        std::any_of(fresh->entries.begin(), fresh->entries.end(),
                    [&](const RawEntry& e) { return SameAmigaName(e.name, entry.name); });
    if (!twin) fresh->entries.push_back(std::move(entry));
  }
  *listing = fresh.get();
  listings_[key] = std::move(fresh);
  return 0;
}

int AmigaFs::Resolve(const std::string& path, Node* node) {
  const std::vector<std::string> parts = Components(path);
  *node = Node{};
  if (parts.empty()) return 0;
  if (parts.size() == 1) {
    if (const Image* image = ImageNamed(parts[0])) {
      node->kind = Node::Kind::kImage;
      node->image = image;
      node->key = image->name;
      return 0;
    }
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    if (!node->IsFolder()) return -ENOTDIR;
    const auto name = Utf8ToLatin1(parts[i]);
    if (!name || !IsSafeEntryName(*name)) return -ENOENT;
    const std::string parentKey = node->kind == Node::Kind::kRoot ? "" : node->key;
    const bool last = i + 1 == parts.size();
    const std::string guess = i == 0 ? *name + ":" : JoinPath(node->amigaPath, *name);
    if (last && i > 0) {
      // A file being written here is there before the Amiga lists it.
      const auto writer = writers_.find(FoldCase(guess));
      if (writer != writers_.end()) {
        *node = handles_.at(writer->second)->node;
        return 0;
      }
    }
    const Listing* listing = nullptr;
    if (const int error = ListingOf(*node, &listing); error != 0) return error;
    const auto entry =
        std::find_if(listing->entries.begin(), listing->entries.end(),
                     [&](const RawEntry& e) { return SameAmigaName(e.name, *name); });
    if (entry == listing->entries.end()) return -ENOENT;
    Node child;
    child.kind = i == 0             ? Node::Kind::kVolume
                 : entry->directory ? Node::Kind::kDirectory
                                    : Node::Kind::kFile;
    child.amigaPath = i == 0 ? entry->name + ":" : JoinPath(node->amigaPath, entry->name);
    child.key = FoldCase(child.amigaPath);
    child.parentKey = parentKey;
    child.name = entry->name;
    *node = std::move(child);
  }
  return 0;
}

int AmigaFs::GetAttr(const std::string& path, Attr* attr) {
  Node node;
  if (const int error = Resolve(path, &node); error != 0) return error;
  *attr = Attr{};
  if (node.IsFolder()) {
    attr->directory = true;
    attr->writable = !readOnly_ && node.kind != Node::Kind::kRoot;
    return 0;
  }
  if (node.kind == Node::Kind::kImage) {
    attr->size = node.image->bytes;
    attr->sizeKnown = true;
    return 0;
  }
  attr->writable = !readOnly_;
  const auto writer = writers_.find(node.key);
  if (writer != writers_.end()) {
    attr->size = SizeOf(handles_.at(writer->second)->file->fd);
    attr->sizeKnown = true;
    return 0;
  }
  const auto size = sizes_.find(node.key);
  if (size != sizes_.end()) {
    attr->size = size->second;
    attr->sizeKnown = true;
  }
  return 0;
}

int AmigaFs::ReadDir(const std::string& path, std::vector<ListedName>* names) {
  Node node;
  if (const int error = Resolve(path, &node); error != 0) return error;
  if (!node.IsFolder()) return -ENOTDIR;
  names->clear();
  if (node.kind == Node::Kind::kRoot) {
    for (const Image& image : kImages) {
      names->push_back({image.name, {false, image.bytes, true, false}});
    }
  }
  const Listing* listing = nullptr;
  if (const int error = ListingOf(node, &listing); error != 0) return error;
  const std::string folderKey = node.kind == Node::Kind::kRoot ? "" : node.key;
  std::vector<std::string> shown;
  for (const RawEntry& entry : listing->entries) {
    ListedName listed{*Latin1ToUtf8(entry.name), {}};
    const std::string childPath =
        node.kind == Node::Kind::kRoot ? entry.name + ":" : JoinPath(node.amigaPath, entry.name);
    if (GetAttr(path + "/" + listed.name, &listed.attr) != 0) {
      listed.attr.directory = entry.directory;
    }
    shown.push_back(FoldCase(childPath));
    names->push_back(std::move(listed));
  }
  for (const auto& [key, id] : writers_) {
    const Node& written = handles_.at(id)->node;
    if (written.parentKey != folderKey ||
        std::find(shown.begin(), shown.end(), key) != shown.end()) {
      continue;
    }
    names->push_back({*Latin1ToUtf8(written.name),
                      {false, SizeOf(handles_.at(id)->file->fd), true, !readOnly_}});
  }
  return 0;
}

int AmigaFs::FetchCopy(const Node& file, std::shared_ptr<CachedFile>* copy) {
  for (auto it = copies_.begin(); it != copies_.end();) {
    it = Fresh(it->second->fetchedAt) ? std::next(it) : copies_.erase(it);
  }
  const auto cached = copies_.find(file.key);
  if (cached != copies_.end()) {
    *copy = cached->second;
    return 0;
  }
  std::string localPath;
  auto fetched = NewLocalFile(&localPath);
  const Fetch what = file.image ? file.image->fetch : Fetch::kFile;
  switch (link_.Receive(what, file.amigaPath, localPath)) {
    case LinkResult::kDone:
      break;
    case LinkResult::kRefused:
      // Gone since it was listed: the folder is listed afresh next time.
      listings_.erase(file.parentKey);
      return file.image ? -EIO : -ENOENT;
    default:
      return -EIO;
  }
  fetched->fd = open(localPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fetched->fd < 0) return -EIO;
  fetched->fetchedAt = clock_.NowMs();
  if (!file.image) sizes_[file.key] = SizeOf(fetched->fd);
  copies_[file.key] = fetched;
  *copy = fetched;
  return 0;
}

int AmigaFs::Open(const std::string& path, int flags, uint64_t* handle) {
  Node node;
  if (const int error = Resolve(path, &node); error != 0) return error;
  if (node.IsFolder()) return -EISDIR;
  const bool writing = (flags & O_ACCMODE) != O_RDONLY || (flags & O_TRUNC) != 0;
  if (writing && (readOnly_ || node.kind == Node::Kind::kImage)) return -EROFS;
  auto opened = std::make_unique<Handle>();
  opened->node = node;
  opened->writing = writing;
  opened->append = (flags & O_APPEND) != 0;
  if (!writing) {
    if (const int error = FetchCopy(node, &opened->file); error != 0) return error;
  } else {
    opened->file = NewLocalFile(nullptr);
    if (!opened->file) return -EIO;
    if ((flags & O_TRUNC) != 0) {
      opened->dirty = true;
    } else {
      // Changing part of a file: its bytes come first.
      std::shared_ptr<CachedFile> current;
      if (const int error = FetchCopy(node, &current); error != 0) return error;
      if (!CopyBytes(current->fd, opened->file->fd)) return -EIO;
    }
    writers_[node.key] = nextHandle_;
  }
  *handle = nextHandle_++;
  handles_[*handle] = std::move(opened);
  return 0;
}

int AmigaFs::Create(const std::string& path, uint64_t* handle) {
  if (readOnly_) return -EROFS;
  const size_t slash = path.find_last_of('/');
  const std::string folderPath = slash == std::string::npos ? "" : path.substr(0, slash);
  const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  Node folder;
  if (const int error = Resolve(folderPath, &folder); error != 0) return error;
  if (!folder.IsFolder()) return -ENOTDIR;
  if (folder.kind == Node::Kind::kRoot) {
    return ImageNamed(leaf) ? -EROFS : -EPERM;  // the top holds only the volumes
  }
  const auto name = Utf8ToLatin1(leaf);
  if (!name) return -EILSEQ;
  if (!IsSafeEntryName(*name)) return -EINVAL;
  Node existing;
  const int found = Resolve(path, &existing);
  if (found == 0) {
    if (existing.IsFolder()) return -EISDIR;
    return Open(path, O_WRONLY | O_TRUNC, handle);
  }
  if (found != -ENOENT) return found;
  Node node;
  node.kind = Node::Kind::kFile;
  node.amigaPath = JoinPath(folder.amigaPath, *name);
  if (node.amigaPath.size() > kRemotePathMax) return -ENAMETOOLONG;
  node.key = FoldCase(node.amigaPath);
  node.parentKey = folder.key;
  node.name = *name;
  auto created = std::make_unique<Handle>();
  created->node = node;
  created->writing = true;
  created->dirty = true;  // an empty file is a file too
  created->file = NewLocalFile(nullptr);
  if (!created->file) return -EIO;
  writers_[node.key] = nextHandle_;
  *handle = nextHandle_++;
  handles_[*handle] = std::move(created);
  return 0;
}

AmigaFs::Handle* AmigaFs::Find(uint64_t handle) {
  const auto found = handles_.find(handle);
  return found == handles_.end() ? nullptr : found->second.get();
}

int AmigaFs::Read(uint64_t handle, char* buffer, size_t size, off_t offset) {
  Handle* h = Find(handle);
  if (!h) return -EBADF;
  const ssize_t got = pread(h->file->fd, buffer, size, offset);
  return got < 0 ? -EIO : static_cast<int>(got);
}

int AmigaFs::Write(uint64_t handle, const char* buffer, size_t size, off_t offset) {
  Handle* h = Find(handle);
  if (!h) return -EBADF;
  if (!h->writing) return -EBADF;
  // The kernel's idea of the end may be older than the file's.
  if (h->append) offset = static_cast<off_t>(SizeOf(h->file->fd));
  if (static_cast<uint64_t>(offset) + size >= kLargestFileSize) return -EFBIG;
  const ssize_t put = pwrite(h->file->fd, buffer, size, offset);
  if (put < 0) return -EIO;
  h->dirty = true;
  return static_cast<int>(put);
}

int AmigaFs::Truncate(const std::string& path, const uint64_t* handle, off_t size) {
  Handle* h = handle ? Find(*handle) : nullptr;
  Node node;
  if (!h) {
    if (const int error = Resolve(path, &node); error != 0) return error;
    const auto writer = writers_.find(node.key);
    if (writer != writers_.end()) h = Find(writer->second);
  }
  if (h && h->writing) {
    if (static_cast<uint64_t>(size) >= kLargestFileSize) return -EFBIG;
    if (ftruncate(h->file->fd, size) != 0) return -EIO;
    h->dirty = true;
    return 0;
  }
  if (h) node = h->node;
  if (node.IsFolder()) return -EISDIR;
  if (readOnly_ || node.kind == Node::Kind::kImage) return -EROFS;
  Attr attr;
  if (GetAttr(path, &attr) == 0 && attr.sizeKnown && attr.size == static_cast<uint64_t>(size)) {
    return 0;
  }
  // Cutting a file that is not open for writing would take a whole round trip
  // behind the caller's back; open it for writing instead.
  return -EPERM;
}

int AmigaFs::Send(Handle& h) {
  switch (link_.Send(h.file->path, h.node.amigaPath)) {
    case LinkResult::kDone:
      break;
    case LinkResult::kRefused:
      return -EACCES;
    default:
      return -EIO;
  }
  h.dirty = false;
  sizes_[h.node.key] = SizeOf(h.file->fd);
  listings_.erase(h.node.parentKey);  // the folder is listed afresh
  // What was sent is what the Amiga now holds: the next reader gets it from here.
  auto copy = NewLocalFile(nullptr);
  if (copy && CopyBytes(h.file->fd, copy->fd)) {
    copies_[h.node.key] = copy;
  } else {
    copies_.erase(h.node.key);
  }
  return 0;
}

int AmigaFs::Flush(uint64_t handle) {
  Handle* h = Find(handle);
  if (!h) return -EBADF;
  if (!h->writing || !h->dirty) return 0;
  return Send(*h);
}

int AmigaFs::Release(uint64_t handle) {
  Handle* h = Find(handle);
  if (!h) return -EBADF;
  int result = 0;
  if (h->writing && h->dirty) result = Send(*h);  // a close that skipped its flush
  const auto writer = writers_.find(h->node.key);
  if (writer != writers_.end() && writer->second == handle) writers_.erase(writer);
  handles_.erase(handle);
  return result;
}

int AmigaFs::RefuseChange(const std::string& path) {
  Node node;
  if (const int error = Resolve(path, &node); error != 0) return error;
  if (readOnly_ || node.kind == Node::Kind::kImage) return -EROFS;
  return -EPERM;
}

int AmigaFs::Unlink(const std::string& path) { return RefuseChange(path); }
int AmigaFs::Rmdir(const std::string& path) { return RefuseChange(path); }
int AmigaFs::Rename(const std::string& from, const std::string&) { return RefuseChange(from); }
int AmigaFs::Chmod(const std::string& path) { return RefuseChange(path); }
int AmigaFs::Chown(const std::string& path) { return RefuseChange(path); }
int AmigaFs::Mkdir(const std::string&) { return readOnly_ ? -EROFS : -EPERM; }

int AmigaFs::Utimens(const std::string& path) {
  Node node;
  if (const int error = Resolve(path, &node); error != 0) return error;
  return readOnly_ ? -EROFS : 0;
}

}  // namespace mivo::mount
