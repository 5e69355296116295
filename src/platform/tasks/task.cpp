// The baton: handing it between the main thread and the task threads, the
// task's waits, posted main-thread steps, blocking regions and the
// hand-round of the idle step.
#include "platform/tasks/task.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>

namespace zelk::tasks {
namespace {

// The task whose thread this is; null on every other thread.
thread_local Task* current_task = nullptr;

uint64_t SteadyMilliseconds() {
  using namespace std::chrono;
  return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

// --- Task ----------------------------------------------------------------------

Task::Task(Scheduler& scheduler) : scheduler_(scheduler) { scheduler_.Add(this); }

Task::~Task() {
  Terminate();
  scheduler_.Remove(this);
}

Task* Task::Current() { return current_task; }

Task::State Task::ThreadState() const {
  std::lock_guard lock(scheduler_.mutex_);
  return state_;
}

bool Task::HasPostedCall() const {
  std::lock_guard lock(scheduler_.mutex_);
  return bool(posted_);
}

bool Task::InStep() const {
  std::lock_guard lock(scheduler_.mutex_);
  return stepping_ > 0;
}

bool Task::RunnableAt(uint64_t now) const {
  return state_ == State::kReady || (state_ == State::kSleeping && now >= wake_at_);
}

void Task::Resume() {
  std::lock_guard lock(scheduler_.mutex_);
  if (state_ == State::kNew) {
    state_ = State::kReady;
    thread_ = std::thread(&Task::ThreadBody, this);
    return;
  }
  // A task waiting for its posted step is resumed by the scheduler after
  // the step, never before (also while the step runs: a step that pumps
  // events lets the scheduler hand the baton round meanwhile).
  if (state_ == State::kSuspended && !posted_ && stepping_ == 0) state_ = State::kReady;
}

void Task::Terminate() {
  std::unique_lock lock(scheduler_.mutex_);
  if (state_ == State::kNew || !thread_.joinable()) return;
  if (state_ != State::kFinished) {
    unwinding_ = true;
    posted_ = nullptr;
    // A task in a blocking region is handed the baton once its wait is over.
    scheduler_.main_turn_.wait(lock, [&] { return state_ != State::kBlocked; });
    if (state_ != State::kFinished) {
      scheduler_.holder_ = this;
      state_ = State::kRunning;
      turn_.notify_one();
      scheduler_.main_turn_.wait(lock, [&] { return scheduler_.holder_ == nullptr; });
    }
  }
  lock.unlock();
  thread_.join();
}

void Task::ThreadBody() {
  current_task = this;
  {
    std::unique_lock lock(scheduler_.mutex_);
    turn_.wait(lock, [&] { return scheduler_.holder_ == this; });
  }
  bool ended_from_outside = false;
  {
    std::lock_guard lock(scheduler_.mutex_);
    ended_from_outside = unwinding_;
  }
  if (!ended_from_outside) {
    try {
      Run();
    } catch (const TaskUnwind&) {
      // The recovery point: the task was ended from outside.
    } catch (const std::exception& e) {
      std::fprintf(stderr, "ZELK: a task ended by an exception: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "ZELK: a task ended by an exception\n");
    }
  }
  std::lock_guard lock(scheduler_.mutex_);
  state_ = State::kFinished;
  posted_ = nullptr;
  scheduler_.holder_ = nullptr;
  scheduler_.main_turn_.notify_one();
}

void Task::GiveBackAndWait(std::unique_lock<std::mutex>& lock, State waiting) {
  if (unwinding_) throw TaskUnwind{};
  state_ = waiting;
  scheduler_.holder_ = nullptr;
  scheduler_.main_turn_.notify_one();
  turn_.wait(lock, [&] { return scheduler_.holder_ == this; });
  state_ = State::kRunning;
  if (unwinding_) throw TaskUnwind{};
}

void Task::Yield() {
  std::unique_lock lock(scheduler_.mutex_);
  GiveBackAndWait(lock, State::kReady);
}

void Task::Suspend() {
  std::unique_lock lock(scheduler_.mutex_);
  GiveBackAndWait(lock, State::kSuspended);
}

void Task::Sleep(uint32_t milliseconds) {
  const uint64_t wake_at = scheduler_.Now() + milliseconds;
  std::unique_lock lock(scheduler_.mutex_);
  wake_at_ = wake_at;
  GiveBackAndWait(lock, State::kSleeping);
}

void Task::OnMain(std::function<void()> step, StepKind kind) {
  // Only the calling thread's own baton can be given back.  Where no task
  // runs (the main thread serving a task's request itself) the step runs at
  // once; from another task's thread that task posts it and waits.
  Task* caller = Current();
  if (caller == nullptr) {
    step();
    return;
  }
  if (caller != this) {
    caller->OnMain(std::move(step), kind);
    return;
  }
  // Shared with the posted step, which the scheduler may still hold when
  // the task is ended from outside.
  auto refused = std::make_shared<std::exception_ptr>();
  std::unique_lock lock(scheduler_.mutex_);
  posted_ = [step = std::move(step), refused] {
    try {
      step();
    } catch (const std::bad_alloc&) {
      *refused = std::current_exception();
    } catch (const std::length_error&) {
      *refused = std::current_exception();
    }
  };
  posted_kind_ = kind;
  GiveBackAndWait(lock, State::kSuspended);
  lock.unlock();
  if (*refused) std::rethrow_exception(*refused);
}

// --- BlockingRegion ---------------------------------------------------------

BlockingRegion::BlockingRegion() : task_(Task::Current()) {
  if (!task_) return;
  Scheduler& s = task_->scheduler_;
  std::lock_guard lock(s.mutex_);
  task_->state_ = Task::State::kBlocked;
  s.holder_ = nullptr;
  s.main_turn_.notify_one();
}

BlockingRegion::~BlockingRegion() noexcept(false) {
  if (!task_) return;
  Scheduler& s = task_->scheduler_;
  std::function<void()> notice;
  {
    std::lock_guard lock(s.mutex_);
    task_->state_ = Task::State::kReady;
    notice = s.ready_notice_;
    // A Terminate waiting for the region to end hands the baton now.
    s.main_turn_.notify_all();
  }
  if (notice) notice();
  std::unique_lock lock(s.mutex_);
  task_->turn_.wait(lock, [&] { return s.holder_ == task_; });
  task_->state_ = Task::State::kRunning;
  // The task being ended unwinds at once, unless an exception is already
  // on its way out of the region.
  if (task_->unwinding_ && std::uncaught_exceptions() == 0) throw TaskUnwind{};
}

// --- Scheduler --------------------------------------------------------------

Scheduler::Scheduler(Clock clock) : clock_(clock ? std::move(clock) : Clock(SteadyMilliseconds)) {}

Scheduler::~Scheduler() {
  for (Task* task : Tasks()) task->Terminate();
}

void Scheduler::Add(Task* task) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(task);
}

void Scheduler::Remove(Task* task) {
  std::lock_guard lock(mutex_);
  std::erase(tasks_, task);
}

std::vector<Task*> Scheduler::Tasks() const {
  std::lock_guard lock(mutex_);
  return tasks_;
}

void Scheduler::SetReadyNotice(std::function<void()> notice) {
  std::lock_guard lock(mutex_);
  ready_notice_ = std::move(notice);
}

bool Scheduler::CallerHoldsBaton() const {
  std::lock_guard lock(mutex_);
  return holder_ == Task::Current();
}

bool Scheduler::MakesStepOf(const Task& task, StepsMade steps) {
  if (!task.posted_) return false;
  switch (steps) {
    case StepsMade::kAll: return true;
    case StepsMade::kOutputOnly: return task.posted_kind_ == StepKind::kOutput;
    case StepsMade::kNone: return false;
  }
  return false;
}

uint32_t Scheduler::MillisecondsToNextReady(StepsMade steps) const {
  const uint64_t now = Now();
  std::lock_guard lock(mutex_);
  uint64_t soonest = std::numeric_limits<uint32_t>::max();
  for (const Task* task : tasks_) {
    if (MakesStepOf(*task, steps) || task->state_ == Task::State::kReady) return 0;
    if (task->state_ == Task::State::kSleeping)
      soonest = std::min(soonest, task->wake_at_ > now ? task->wake_at_ - now : 0);
  }
  return uint32_t(soonest);
}

bool Scheduler::HandBaton(Task& task) {
  const uint64_t now = Now();
  std::unique_lock lock(mutex_);
  if (holder_ != nullptr || !task.RunnableAt(now)) return false;
  holder_ = &task;
  task.state_ = Task::State::kRunning;
  task.turn_.notify_one();
  main_turn_.wait(lock, [&] { return holder_ == nullptr; });
  return true;
}

void Scheduler::LetGoOfStepsUnderWay() {
  std::lock_guard lock(mutex_);
  for (Task* task : steps_running_) {
    --task->stepping_;
    if (task->state_ == Task::State::kSuspended && task->stepping_ == 0) task->state_ = Task::State::kReady;
  }
  steps_running_.clear();
}

bool Scheduler::RunTasks(uint32_t slice_ms, StepsMade steps) {
  const uint64_t start = Now();
  for (;;) {
    bool work_done = false;
    for (Task* task : Tasks()) {
      std::function<void()> step;
      {
        std::lock_guard lock(mutex_);
        // A step may have taken a task off the list.
        if (std::find(tasks_.begin(), tasks_.end(), task) == tasks_.end()) continue;
        if (MakesStepOf(*task, steps)) {
          // The slot is cleared before the step runs: a step that posts
          // nothing leaves no stale call behind.
          step = std::move(task->posted_);
          task->posted_ = nullptr;
          ++task->stepping_;
        } else if (task->RunnableAt(Now())) {
          work_done = true;
        }
      }
      if (!step) continue;
      steps_running_.push_back(task);
      struct StepEnds {
        Scheduler& scheduler;
        Task* task;
        ~StepEnds() {
          scheduler.steps_running_.pop_back();
          std::lock_guard lock(scheduler.mutex_);
          --task->stepping_;
          if (task->state_ == Task::State::kSuspended) task->state_ = Task::State::kReady;
        }
      } ends{*this, task};
      task->RunPostedStep(step);
      work_done = true;
    }
    for (Task* task : Tasks()) HandBaton(*task);
    if (!work_done) return false;
    const uint64_t now = Now();
    if (now < start || now >= start + slice_ms) return true;
  }
}

}  // namespace zelk::tasks
