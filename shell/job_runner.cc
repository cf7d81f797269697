#include "shell/job_runner.h"

namespace mivo {

JobThread::~JobThread() {
  if (thread_.joinable()) {
    if (running_) Cancel();
    thread_.join();
  }
}

bool JobThread::Start(ProgramState& state, JobProcedure job, std::function<void()> onEnd) {
  if (running_) return false;
  if (thread_.joinable()) thread_.join();
  state_ = &state;
  running_ = true;
  // Marked before the thread starts: a job that ends at once clears it after
  // this, never before.
  mark_.store(this);
  thread_ = std::thread([this, &state, job = std::move(job), onEnd = std::move(onEnd)] {
    workerId_ = std::this_thread::get_id();
    job(state);
    mark_.store(nullptr);
    progressViews_.Notify();
    running_ = false;
    endWaiters_.Notify();
    if (onEnd) onEnd();
  });
  return true;
}

bool JobThread::Running() const { return running_; }

bool JobThread::IsCurrentThread() const {
  return running_ && workerId_.load() == std::this_thread::get_id();
}

void JobThread::Wait() {
  if (thread_.joinable()) thread_.join();
}

bool JobThread::ShowProgress(ProgressView& view) {
  progressViews_.Attach(&view);
  return mark_.load() == nullptr;
}

void JobThread::ForgetProgress(ProgressView& view) { progressViews_.Detach(&view); }

void JobThread::Cancel() {
  if (mark_.load() != nullptr && state_) {
    state_->context.cancelRequested = 1;
    mark_.store(nullptr);
  }
}

namespace {

// The wait for a running job: its end closes the view.
class JobWait final : public WaitSession {
 public:
  explicit JobWait(JobThread& worker) : worker_(worker) {}
  bool Attach(ProgressView& view) override { return worker_.ShowProgress(view); }
  void Detach(ProgressView& view) override { worker_.ForgetProgress(view); }
  void Cancel() override { worker_.Cancel(); }

 private:
  JobThread& worker_;
};

// The wait for the worker thread itself to end.
class WorkerWait final : public WaitSession {
 public:
  explicit WorkerWait(JobThread& worker) : worker_(worker) {}
  bool Attach(ProgressView& view) override {
    worker_.endWaiters().Attach(&view);
    return !worker_.Running();
  }
  void Detach(ProgressView& view) override { worker_.endWaiters().Detach(&view); }
  void Cancel() override {}

 private:
  JobThread& worker_;
};

// The wait for port work behind the busy wait: Escape stops the work as
// Stop does for port work that nothing waits for.
class PortWorkWait final : public WaitSession {
 public:
  PortWorkWait(JobThread& worker, ProgramState& state) : worker_(worker), state_(state) {}
  bool Attach(ProgressView& view) override {
    worker_.endWaiters().Attach(&view);
    return !worker_.Running();
  }
  void Detach(ProgressView& view) override { worker_.endWaiters().Detach(&view); }
  void Cancel() override {
    state_.portWorkStopped = true;
    state_.context.cancelRequested = 1;
  }

 private:
  JobThread& worker_;
  ProgramState& state_;
};

}  // namespace

JobRunner::JobRunner(ProgramState& state, Ui& ui) : state_(state), ui_(ui) {
  state_.runPortWork = [this](const std::function<void()>& work) { RunBlocking(work); };
  state_.startPortWork = [this](std::function<void()> work, std::function<void()> then) {
    StartPortWork(std::move(work), std::move(then));
  };
}

JobRunner::~JobRunner() {
  Shutdown();
  *alive_ = false;
  state_.runPortWork = nullptr;
  state_.startPortWork = nullptr;
}

// Attached to the worker's end waiters: posts `ended` once, from the worker.
class JobRunner::EndCall final : public ProgressView {
 public:
  EndCall(Ui& ui, std::function<void()> ended) : ui_(ui), ended_(std::move(ended)) {}
  void CloseProgress() override {
    if (!fired_.exchange(true)) ui_.PostToUiThread(ended_);
  }

 private:
  Ui& ui_;
  std::function<void()> ended_;
  std::atomic<bool> fired_{false};
};

void JobRunner::PortWorkEnded(const std::function<void()>& then) {
  if (!shutDown_ && then) then();
  if (--pending_ > 0 || shutDown_) return;
  ui_.PortWorkBusy(false);
  if (onPortWorkEnded) onPortWorkEnded();
}

void JobRunner::AfterWorker(std::function<void()> then) {
  if (!ui_.TakesPostedCalls() || shutDown_ || worker_.IsCurrentThread()) {
    HoldBackWhileWorkerRuns();
    if (then) then();
    return;
  }
  if (pending_++ == 0) ui_.PortWorkBusy(true);
  endCall_ = std::make_unique<EndCall>(ui_, [this, alive = alive_, then = std::move(then)] {
    if (!*alive) return;
    // The view goes once the worker has stopped calling it.
    if (endCall_) worker_.endWaiters().Detach(endCall_.get());
    worker_.Wait();
    PortWorkEnded(then);
  });
  worker_.endWaiters().Attach(endCall_.get());
  // It may have ended before the view was attached.
  if (!worker_.Running()) endCall_->CloseProgress();
}

void JobRunner::StartPortWork(std::function<void()> work, std::function<void()> then) {
  if (worker_.IsCurrentThread() || shutDown_ || !ui_.TakesPostedCalls()) {
    RunBlocking(work);
    if (then) then();
    return;
  }
  // A cancelled job still finishing its pass: the work starts at its end.
  if (worker_.Running()) {
    AfterWorker(
        [this, work = std::move(work), then = std::move(then)] { StartPortWork(work, then); });
    return;
  }
  worker_.Wait();
  if (pending_++ == 0) ui_.PortWorkBusy(true);
  // A cancel of the job before (or a Stop) is not this work's.
  if (!state_.portWorkStopped) {
    state_.context.cancelRequested = state_.stopRequested.load() ? 1 : 0;
  }
  // The end comes back through the event loop, after every row the work wrote.
  std::function<void()> ended = [this, alive = alive_, then = std::move(then)] {
    if (!*alive) return;
    worker_.Wait();  // the thread has ended: only its join is left
    PortWorkEnded(then);
  };
  worker_.Start(
      state_, [work = std::move(work)](ProgramState&) { work(); },
      [this, ended = std::move(ended)] { ui_.PostToUiThread(ended); });
}

void JobRunner::StopPortWork() {
  if (pending_ == 0) return;
  state_.portWorkStopped = true;
  state_.context.cancelRequested = 1;
}

void JobRunner::HoldBackWhileWorkerRuns() {
  if (worker_.Running()) {
    WorkerWait wait(worker_);
    ui_.RunBusy(wait);
  }
  worker_.Wait();
}

void JobRunner::RunBlocking(const std::function<void()>& step) {
  if (worker_.IsCurrentThread()) {
    step();  // port work that a job itself does needs no second worker
    return;
  }
  HoldBackWhileWorkerRuns();
  if (shutDown_) {
    // The port is closed: the step finds no port and ends at once.
    step();
    return;
  }
  worker_.Start(state_, [&step](ProgramState&) { step(); });
  PortWorkWait wait(worker_, state_);
  ui_.RunBusy(wait);
  worker_.Wait();
}

void JobRunner::StartJob(JobProcedure job) {
  HoldBackWhileWorkerRuns();
  if (shutDown_) return;
  if (!worker_.Start(state_, std::move(job))) return;
  JobWait wait(worker_);
  ui_.RunProgress(wait);
}

void JobRunner::Shutdown() {
  if (shutDown_) return;
  shutDown_ = true;
  if (worker_.Running()) {
    worker_.Cancel();  // as the progress dialog's Cancel does
    WorkerWait wait(worker_);
    ui_.RunBusy(wait);
  }
  worker_.Wait();
  if (endCall_) worker_.endWaiters().Detach(endCall_.get());
  // A progress dialog still up around the job has had its close by now.
  state_.context.port = nullptr;
  state_.portHandle.reset();
}

void JobRunner::ShutdownAfterWorker(std::function<void()> closed) {
  if (shutDown_ || !worker_.Running() || !ui_.TakesPostedCalls() || worker_.IsCurrentThread()) {
    Shutdown();
    if (closed) closed();
    return;
  }
  shutDown_ = true;
  worker_.Cancel();  // as the progress dialog's Cancel does
  shutdownCall_ =
      std::make_unique<EndCall>(ui_, [this, alive = alive_, closed = std::move(closed)] {
        if (!*alive) return;
        worker_.endWaiters().Detach(shutdownCall_.get());
        worker_.Wait();
        if (endCall_) worker_.endWaiters().Detach(endCall_.get());
        state_.context.port = nullptr;
        state_.portHandle.reset();
        if (closed) closed();
      });
  worker_.endWaiters().Attach(shutdownCall_.get());
  // It may have ended before the view was attached.
  if (!worker_.Running()) shutdownCall_->CloseProgress();
}

}  // namespace mivo
