// Pending sends: the files written here, when they go to the Amiga, and
// what a close, an fsync or the log says of the outcome.
#include <filesystem>
#include <system_error>

#include "mount/amiga_fs.h"
#include "mount/amiga_fs_records.h"
#include "mount/mount_texts.h"

namespace mivo::mount {

int AmigaFs::EnsureBase(Lock& lock, std::shared_ptr<Pending> pending) {
  if (!pending->needsBase) return 0;
  const std::shared_ptr<FileData> current = DataFor(pending->node);
  ++current->users;
  const bool here = WaitUntil(lock, [&current] { return current->Ended(); });
  LetGo(current);
  if (!here) return -EINTR;
  // Cut to nothing, or fetched by another call, while this one waited.
  if (!pending->needsBase) return 0;
  if (current->state != FileData::State::kComplete) return -EIO;
  if (!CopyBytes(current->fd, pending->file->fd)) return -EIO;
  pending->needsBase = false;
  return 0;
}

int AmigaFs::Write(uint64_t handle, const char* buffer, size_t size, off_t offset) {
  Lock lock(mutex_);
  Handle* h = Find(handle);
  if (!h) return -EBADF;
  if (!h->writing) return -EBADF;
  if (const int error = EnsureBase(lock, h->pending); error != 0) return error;
  h = Find(handle);
  if (!h) return -EBADF;
  Pending& pending = *h->pending;
  InUse(pending.node.parentKey);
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
    if (size == 0) {
      pending->needsBase = false;  // what the Amiga holds is not needed
    } else if (const int error = EnsureBase(lock, pending); error != 0) {
      return error;
    }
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
    FinishSend(pending, nullptr, pending->changes, atClose, Outcome::kLocalFile, *task);
    return task;
  }
  const uint64_t changes = pending->changes;
  const Node target = pending->node;
  pending->sending = true;
  pending->written = false;
  Task* self = task.get();
  task->run = [this, self, pending, sent, changes, atClose, target] {
    const Outcome result = link_.Send(sent->path, target.amigaPath);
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
                         Outcome result, Task& task) {
  pending->sending = false;
  const std::string key = pending->node.key;
  const bool unchanged = pending->changes == changes;
  task.error = ErrorOf(result);
  if (result == Outcome::kComplete) {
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
  } else if (!atClose && result == Outcome::kCancelled) {
    // Cut by the end of the mount: still unsent, so that the end logs it and keeps it.
  } else {
    // Never tried again behind the user's back: dropped, and said where it is seen.
    pending->unsent = false;
    pending->written = false;
    if (!atClose) {
      auto note = std::make_shared<Note>();
      note->error = task.error;
      note->node = pending->node;
      notes_[key] = note;
      Log(result == Outcome::kRefused ? LogLine(texts::kNotSentRefused)
                                      : LogLine(texts::kNotSentFailed),
          pending->node, pending.get());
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

std::string AmigaFs::KeepUnsent(const Pending& pending) {
  namespace fs = std::filesystem;
  if (options_.keepFolder.empty() || !pending.file) return {};
  // "DH0:Work/x" as DH0/Work/x: every part is a name the mount showed, so
  // none of them climbs out of the folder.
  std::string relative = Latin1ToUtf8(pending.node.amigaPath).value_or("");
  const size_t colon = relative.find(':');
  if (colon == std::string::npos || colon + 1 >= relative.size()) return {};
  relative[colon] = '/';
  const fs::path wanted = fs::path(options_.keepFolder) / relative;
  std::error_code ec;
  fs::create_directories(wanted.parent_path(), ec);
  if (ec) return {};
  // An earlier file kept under the same name stays: this one takes a number.
  for (int n = 0; n < 1000; ++n) {
    const std::string path = n == 0 ? wanted.string() : wanted.string() + "." + std::to_string(n);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return {};
    }
    const bool copied = CopyBytes(pending.file->fd, fd);
    if (close(fd) != 0 || !copied) {
      unlink(path.c_str());
      return {};
    }
    return path;
  }
  return {};
}

}  // namespace mivo::mount
