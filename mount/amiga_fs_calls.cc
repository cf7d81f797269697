// The calls on names and descriptors: opening and creating, and what the
// link cannot do (removing, renaming, folders, modes, owners, times).
#include "browser/remote_path.h"
#include "mount/amiga_fs.h"
#include "mount/amiga_fs_records.h"

namespace mivo::mount {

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

int AmigaFs::OpenLocked(Lock&, const Node& node, int flags, Opened* opened) {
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
    // Changing part of a file needs its bytes, but only once a program reads
    // or writes part of it: a copy over it (a file manager's, gio's) that
    // truncates it first never fetches what it throws away.
    pending->needsBase = (flags & O_TRUNC) == 0;
    pending->changedAtMs = node.timeMs;
    pending_[node.key] = pending;
  }
  if ((flags & O_TRUNC) != 0) {
    // A stat just before (cp looks whether the target is a folder) may have
    // started a fetch for the size: nobody needs the rest.
    const auto asked = fetches_.find(node.key);
    if (asked != fetches_.end()) Unwanted(asked->second);
    if (ftruncate(pending->file->fd, 0) != 0) return -EIO;
    pending->needsBase = false;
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
