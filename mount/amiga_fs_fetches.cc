// Fetches: the bytes of an Amiga file or an image as they arrive, shared by
// every reader, and the reads that wait for their own bytes only.
#include "mount/amiga_fs.h"
#include "mount/amiga_fs_records.h"

namespace mivo::mount {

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
    const Outcome result = link_.Receive(
        what, node.amigaPath, fetching->path,
        [this, fetching](uint64_t bytes, uint64_t total) { OnProgress(fetching, bytes, total); });
    std::lock_guard relock(mutex_);
    FinishFetch(fetching, result);
  };
  task->dropped = [this, weak] {
    if (const auto dropped = weak.lock()) FinishFetch(dropped, Outcome::kCancelled);
  };
  data->task = task;
  task->fetch = data;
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
  // A folder whose file is on its way is in use; work ahead of a walk keeps
  // nothing: it stops once nobody looks at the folder.
  if (!data->ahead || data->users > 0) InUse(data->node.parentKey);
  if (Entry* entry = EntryOf(data->node)) entry->size = total;  // the size the Amiga announced
  // Started by a stat that wanted only the size: it goes on while the line
  // has nothing else to do. Started ahead of a walk, it wanted only the size.
  if (!queue_.empty() || data->ahead) GiveWay(data);
  changed_.notify_all();
}

void AmigaFs::FinishFetch(const std::shared_ptr<FileData>& data, Outcome result) {
  const auto mine = fetches_.find(data->node.key);
  if (mine != fetches_.end() && mine->second == data) fetches_.erase(mine);
  data->task.reset();
  data->state = FileData::State::kFailed;
  data->error = ErrorOf(result);
  if (result == Outcome::kComplete) {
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
  } else if (result == Outcome::kRefused && !data->node.image && !data->ahead) {
    // Gone since it was listed: listed afresh next time. Work ahead of a walk
    // forgets nothing for a file the Amiga will not give (a locked one): the
    // next look at it asks again.
    listings_.erase(data->node.parentKey);
  }
  changed_.notify_all();
}

void AmigaFs::LetGo(const std::shared_ptr<FileData>& data) {
  --data->users;
  Unwanted(data);
}

void AmigaFs::GiveWay(const std::shared_ptr<FileData>& data) {
  // Ending a fetch costs the rest of a block and a quiet spell of the line;
  // a rest that costs less than that is fetched, and serves the next read.
  if (data->total && *data->total - std::min(*data->total, data->bytes) <= finishCheaply_) return;
  Unwanted(data);
}

// `data` by value: a caller may pass the map's own entry, which the erase
// below destroys.
void AmigaFs::Unwanted(std::shared_ptr<FileData> data) {
  // Nobody reads it before the end: the rest is not fetched, and the next
  // open starts afresh instead of joining the fetch that ends.
  if (data->users > 0 || data->Ended()) return;
  const auto mine = fetches_.find(data->node.key);
  if (mine != fetches_.end() && mine->second == data) fetches_.erase(mine);
  Cancel(data->task);
}

int AmigaFs::Read(uint64_t handle, char* buffer, size_t size, off_t offset) {
  Lock lock(mutex_);
  Handle* h = Find(handle);
  if (!h) return -EBADF;
  requestedAt_ = clock_.NowMs();  // a program at work: sizes wait
  int fd = -1;
  size_t count = size;
  if (h->pending) {
    const std::shared_ptr<Pending> pending = h->pending;
    if (const int error = EnsureBase(lock, pending); error != 0) return error;
    fd = pending->file->fd;
    InUse(pending->node.parentKey);
  } else {
    const std::shared_ptr<FileData> data = h->data;
    InUse(data->node.parentKey);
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

}  // namespace mivo::mount
