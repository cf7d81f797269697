// The listing cache: what the mount knows of each folder, how a path is
// found in it, and the calls that only look (attributes, folders, space).
#include <fmt/format.h>

#include "browser/remote_path.h"
#include "mount/amiga_fs.h"
#include "mount/amiga_fs_records.h"
#include "mount/mount_texts.h"

namespace mivo::mount {

std::shared_ptr<AmigaFs::Listing> AmigaFs::FreshListing(const std::string& key) {
  const auto found = listings_.find(key);
  if (found == listings_.end() || !Fresh(found->second->usedAt)) return nullptr;
  found->second->usedAt = clock_.NowMs();
  return found->second;
}

std::shared_ptr<AmigaFs::Listing> AmigaFs::BuildListing(const Folder& folder,
                                                        std::vector<RawEntry> raw,
                                                        const std::vector<VolumeEntry>& volumes) {
  auto listing = std::make_shared<Listing>();
  listing->amigaPath = folder.amigaPath;
  listing->usedAt = clock_.NowMs();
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
    it = Fresh(it->second->usedAt) ? std::next(it) : listings_.erase(it);
  }
  listings_[folder.key] = listing;
  return listing;
}

std::shared_ptr<AmigaFs::Task> AmigaFs::StartListing(const Folder& folder) {
  std::shared_ptr<Task>& slot = listingTasks_[folder.key];
  if (!slot) {
    auto task = std::make_shared<Task>();
    Task* self = task.get();
    task->run = [this, self, folder] {
      std::vector<RawEntry> raw;
      std::vector<VolumeEntry> volumes;
      int error = 0;
      bool overLimit = false;
      if (folder.kind == Node::Kind::kRoot) {
        auto listed = link_.Volumes();
        if (listed) {
          volumes = std::move(*listed);
        } else {
          error = -EIO;
        }
      } else {
        // A refusal: a volume without a folder (a drive without a disk), or
        // a folder gone since its parent was listed.
        const Outcome listed = link_.Directory(folder.amigaPath, &raw);
        error = ErrorOf(listed, folder.kind == Node::Kind::kVolume ? -ENOMEDIUM : -ENOENT);
        overLimit = listed == Outcome::kOverLimit;
      }
      std::lock_guard relock(mutex_);
      // Said once: every look at it fails the same way, the rest of the mount works.
      if (overLimit && tooBig_.insert(folder.key).second && options_.log) {
        options_.log(
            fmt::format(texts::kListingTooBig, Latin1ToUtf8(folder.amigaPath).value_or("?")));
      }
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
  return slot;
}

int AmigaFs::ListingFor(Lock& lock, const Folder& folder, std::shared_ptr<Listing>* listing) {
  if (auto fresh = FreshListing(folder.key)) {
    *listing = fresh;
    return 0;
  }
  // A listing under way is shared by everyone who needs it, one started
  // ahead of a walk too.
  const std::shared_ptr<Task> task = StartListing(folder);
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
  // A program at work, whether or not it needs the line: sizes wait.
  requestedAt_ = clock_.NowMs();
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
      node->size = SizeHere(*pending);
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
  const auto pending = PendingAt(node.key);
  if (node.kind == Node::Kind::kFile && !node.size && (!pending || pending->needsBase) &&
      notes_.count(node.key) == 0) {
    // Its size is the Amiga's word after "RFIL": a program that takes the
    // size from here and then reads (tar, cp, rsync) would take a 0 for the end.
    const auto fetch = fetches_.find(node.key);
    std::shared_ptr<FileData> data = fetch != fetches_.end() ? fetch->second : nullptr;
    if (!data && options_.sizesOnStat) data = DataFor(node);
    if (data) {
      if (!WaitUntil(lock, [&data] { return data->total || data->Ended(); })) {
        Unwanted(data);
        return -EINTR;
      }
      // A file the Amiga will not send shows as listed; its open says why.
      if (!data->total && data->error != -EACCES) return data->error != 0 ? data->error : -EIO;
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
  if (options_.walkAhead) LookAhead(node, *listing);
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
      attr.sizeKnown = SizeHere(*pending).has_value();
      attr.size = SizeHere(*pending).value_or(0);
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
    attr.sizeKnown = SizeHere(*pending).has_value();
    attr.size = SizeHere(*pending).value_or(0);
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

// Work ahead of a walk ------------------------------------------------------

const AmigaFs::Listing* AmigaFs::KnownListing(const std::string& key) const {
  const auto found = listings_.find(key);
  return found != listings_.end() && Fresh(found->second->usedAt) ? found->second.get() : nullptr;
}

void AmigaFs::LookAhead(const Node& folder, const Listing& listing) {
  // Volumes are never listed unasked: a drive without a disk, or a floppy's
  // seeks, for a folder nobody may want.
  if (folder.kind == Node::Kind::kRoot) return;
  std::vector<Ahead> folders;
  std::vector<Ahead> files;
  for (const Entry& entry : listing.entries) {
    Node node;
    node.kind = entry.directory ? Node::Kind::kDirectory : Node::Kind::kFile;
    node.amigaPath = JoinPath(listing.amigaPath, entry.name);
    if (!FitsAmigaPath(node.amigaPath)) continue;
    node.key = ChildKey(folder.key, entry.name);
    node.parentKey = folder.key;
    node.name = entry.name;
    node.timeMs = entry.changedAtMs.value_or(listing.timeMs);
    if (aheadKeys_.count(node.key) != 0) continue;
    if (entry.directory) {
      if (KnownListing(node.key) || tooBig_.count(node.key) != 0) continue;
      folders.push_back({std::move(node)});
    } else if (options_.sizesOnStat && !entry.size && !PendingAt(node.key) &&
               notes_.count(node.key) == 0) {
      files.push_back({std::move(node)});
    }
  }
  for (const Ahead& ahead : folders) aheadKeys_.insert(ahead.node.key);
  for (const Ahead& ahead : files) aheadKeys_.insert(ahead.node.key);
  aheadListings_.insert(aheadListings_.begin(), folders.begin(), folders.end());
  aheadSizes_.insert(aheadSizes_.begin(), files.begin(), files.end());
  if (!folders.empty() || !files.empty()) changed_.notify_all();
}

bool AmigaFs::AheadDue() const {
  return !aheadListings_.empty() ||
         (!aheadSizes_.empty() && ElapsedMs(requestedAt_, clock_.NowMs()) >= kSizesAheadAfterMs);
}

bool AmigaFs::StartAhead() {
  while (!aheadListings_.empty()) {
    const Ahead ahead = std::move(aheadListings_.front());
    aheadListings_.pop_front();
    aheadKeys_.erase(ahead.node.key);
    // Still of use: its folder is still known, and it is not.
    if (!KnownListing(ahead.node.parentKey) || KnownListing(ahead.node.key) ||
        listingTasks_.count(ahead.node.key) != 0) {
      continue;
    }
    StartListing(Folder{ahead.node.key, ahead.node.amigaPath, ahead.node.kind})->ahead = true;
    return true;
  }
  while (AheadDue()) {
    const Ahead ahead = std::move(aheadSizes_.front());
    aheadSizes_.pop_front();
    aheadKeys_.erase(ahead.node.key);
    const Entry* entry = KnownListing(ahead.node.parentKey) ? EntryOf(ahead.node) : nullptr;
    if (!entry || entry->size || entry->copy || PendingAt(ahead.node.key) ||
        fetches_.count(ahead.node.key) != 0 || notes_.count(ahead.node.key) != 0) {
      continue;
    }
    const std::shared_ptr<FileData> data = DataFor(ahead.node);
    data->ahead = true;
    if (data->task) data->task->ahead = true;
    return true;
  }
  changed_.notify_all();  // for Settle: nothing is left to start
  return false;
}

void AmigaFs::InUse(std::string folderKey) {
  const uint32_t now = clock_.NowMs();
  for (;;) {
    const auto found = listings_.find(folderKey);
    if (found != listings_.end() && Fresh(found->second->usedAt)) found->second->usedAt = now;
    if (folderKey.empty()) return;
    folderKey = ParentKey(folderKey);
  }
}

std::optional<uint64_t> AmigaFs::SizeHere(const Pending& pending) {
  if (!pending.needsBase) return SizeOf(pending.file->fd);
  // Still the Amiga's bytes: the size it announced, if it did.
  const Entry* entry = EntryOf(pending.node);
  return entry && entry->size ? entry->size : pending.node.size;
}

}  // namespace mivo::mount
