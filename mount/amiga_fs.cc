#include "mount/amiga_fs.h"

#include <chrono>

#include "mount/amiga_fs_records.h"
#include "mount/mount_texts.h"

namespace mivo::mount {
namespace {

// A waiting call looks this often whether its caller gave up; the link
// thread looks as often for a send whose delay has passed on a clock that
// does not wake it.
constexpr auto kLookEvery = std::chrono::milliseconds(100);

}  // namespace

AmigaFs::AmigaFs(AmigaLink& link, Clock& clock, std::string cacheFolder, FsOptions options)
    : link_(link),
      clock_(clock),
      cacheFolder_(std::move(cacheFolder)),
      options_(std::move(options)),
      finishCheaply_(link.FinishCheaplyBytes()),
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
    if (pending->unsent) Log(texts::kNotSentStopped, pending->node, pending.get());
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

void AmigaFs::Log(LogLine line, const Node& node, const Pending* pending) {
  const std::string kept = pending ? KeepUnsent(*pending) : std::string();
  if (!options_.log) return;
  const std::string path = Latin1ToUtf8(node.amigaPath).value_or("?");
  const std::string text = fmt::vformat(line, fmt::make_format_args(path));
  options_.log(kept.empty() ? text : text + texts::kKeptAs + kept);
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
    } else if (options_.walkAhead && !stopping_) {
      // Nothing asked for: the work ahead of a walk, one piece at a time, so
      // that every request that comes meanwhile goes before the next piece.
      startingAhead_ = true;
      const bool started = StartAhead();
      startingAhead_ = false;
      if (started) continue;
    }
    if (!task) {
      // The link looks at the quiet line (the rest of a listing that was cut
      // shows there).
      lock.unlock();
      const bool watching = link_.Idle();
      const std::vector<std::string> cut = link_.CutListings();
      lock.lock();
      for (const std::string& amigaPath : cut) Forget(amigaPath);
      // What came while the lock was let go (a request, work ahead of a walk).
      if (!queue_.empty() || stopping_ || (options_.walkAhead && AheadDue())) continue;
      // A file waiting for its delay is looked at again soon; otherwise only a
      // new request, a close or the end wakes this thread.
      const bool waiting = std::any_of(pending_.begin(), pending_.end(), [](const auto& item) {
        return item.second->unsent && !item.second->sending && item.second->writers == 0;
      });
      if (waiting || watching || !aheadSizes_.empty()) {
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
    const std::vector<std::string> cut = link_.CutListings();
    lock.lock();
    for (const std::string& amigaPath : cut) Forget(amigaPath);
    running_.reset();
    if (!task->ahead) requestedAt_ = clock_.NowMs();
    task->done = true;
    changed_.notify_all();
  }
  while (!queue_.empty()) Drop(queue_.front());
}

void AmigaFs::Submit(const std::shared_ptr<Task>& task) {
  queue_.push_back(task);
  if (!startingAhead_) requestedAt_ = clock_.NowMs();
  // A fetch that only a stat wanted, and that has told its size, gives way.
  if (running_) {
    if (const auto data = running_->fetch.lock(); data && data->total) GiveWay(data);
  }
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
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] {
    return queue_.empty() && !running_ && !DuePending() && !(options_.walkAhead && AheadDue());
  });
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

void AmigaFs::Forget(const std::string& amigaPath) {
  for (auto it = listings_.begin(); it != listings_.end();) {
    it = it->second->amigaPath == amigaPath ? listings_.erase(it) : std::next(it);
  }
  if (!options_.log) return;
  const std::string shown =
      amigaPath.empty() ? std::string("the volumes") : Latin1ToUtf8(amigaPath).value_or("?");
  options_.log(fmt::format(texts::kListingCut, shown, link_.ListingQuietMs()));
}

}  // namespace mivo::mount
