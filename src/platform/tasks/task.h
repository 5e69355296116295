// Interpreter tasks as OS threads under one baton.  Exactly one of {the main
// thread, the tasks} runs application code at a time: a task's thread runs
// only while it holds the baton, which the main thread hands it in RunTasks
// and gets back when the task yields, suspends, sleeps, posts a main-thread
// call or enters a blocking region.  Whatever a task and the main thread
// share therefore needs no lock of its own: the baton's mutex orders every
// handing over.
//
// A task's body runs on its own thread; its waits (Yield, Suspend, Sleep,
// OnMain) are points where the baton goes back to the main thread.  Ending a
// task from outside (Terminate) makes its current wait throw TaskUnwind,
// which unwinds the task's stack with its destructors and is caught where
// the body runs: the task's recovery point.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zelk::tasks {

// The dedicated exception of a task's recovery point: thrown out of the wait
// of a task that is being ended, caught by the task's thread body.
struct TaskUnwind {};

class Scheduler;

// What a posted step does.  An output step only changes what a window shows
// (a task's output going into its session, a watched value shown anew): it
// closes, deletes and reshapes nothing, so the loop of a menu held open may
// make it.  Any other step may take away what such a loop holds (a window, a
// menu, a control), and waits for the main loop.
enum class StepKind : uint8_t { kAny, kOutput };

// The steps a hand-round makes: every step (the main loop's idle step),
// output steps only (a menu held open), none (a drag with the button held:
// the tasks still run, a task waiting for its step waits on).
enum class StepsMade : uint8_t { kAll, kOutputOnly, kNone };

class Task {
 public:
  enum class State : uint8_t {
    kNew,        // no thread yet: Resume starts it
    kReady,      // waits for the baton
    kRunning,    // holds the baton
    kSuspended,  // waits for Resume (input, a posted call)
    kSleeping,   // ready again at its wake time
    kBlocked,    // in a blocking region, without the baton
    kFinished,   // the body has returned
  };

  explicit Task(Scheduler& scheduler);
  // Ends a thread still running (Terminate) and leaves the scheduler.  Main
  // thread only.
  virtual ~Task();
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;

  // --- the main thread (or a task that holds the baton) ---
  // Starts the thread on its first call (the task becomes ready; it runs
  // at the next hand-round); afterwards makes a suspended task ready.
  // Anything else is left alone.
  void Resume();
  // Ends the task: its present wait throws TaskUnwind and the thread is
  // joined.  A task in a blocking region is ended when the region's wait
  // returns.  Nothing for a task that never started or has finished.
  void Terminate();

  State ThreadState() const;
  bool IsSuspended() const { return ThreadState() == State::kSuspended; }
  bool IsFinished() const { return ThreadState() == State::kFinished; }
  bool HasPostedCall() const;
  // Whether the main thread is running the task's posted step now (the
  // task object must outlive it: its waiting for the step ends after it).
  bool InStep() const;
  Scheduler& GetScheduler() const { return scheduler_; }

  // --- the task's own thread ---
  // Gives the baton back and waits for the next hand-round.
  void Yield();
  // Gives the baton back and waits until Resume.
  void Suspend();
  // Gives the baton back; ready again after that many milliseconds.
  void Sleep(uint32_t milliseconds);
  // Posts a step for the main thread and waits: the scheduler runs the step
  // on the main thread at its next pass, then resumes the task.  At most one
  // step is ever pending per task, since the task waits for it.  Called on
  // the main thread the step runs at once; on another task's thread, that
  // task posts it.  Memory the system refuses the step (std::bad_alloc,
  // std::length_error) is the task's: it is thrown again on the task's
  // thread, where the interpreter answers it, and never leaves the main
  // thread's loop.
  void OnMain(std::function<void()> step, StepKind kind = StepKind::kAny);

  // The task whose thread is calling, or null (the main thread, a thread of
  // no task).
  static Task* Current();

 protected:
  // The body, on the task's thread, holding the baton.  When it returns (or
  // throws) the thread ends.
  virtual void Run() = 0;
  // Runs a step the task's thread posted, on the main thread: a task may
  // say there on whose behalf the step acts.
  virtual void RunPostedStep(const std::function<void()>& step) { step(); }

 private:
  friend class Scheduler;
  friend class BlockingRegion;

  void ThreadBody();
  // With the lock held: gives the baton to the main thread in the given
  // state and waits until it comes back; throws TaskUnwind when the task is
  // being ended.
  void GiveBackAndWait(std::unique_lock<std::mutex>& lock, State waiting);
  bool RunnableAt(uint64_t now) const;

  Scheduler& scheduler_;
  std::thread thread_;
  State state_ = State::kNew;
  uint64_t wake_at_ = 0;            // milliseconds on the scheduler's clock
  std::function<void()> posted_;    // the pending main-thread step
  StepKind posted_kind_ = StepKind::kAny;
  int stepping_ = 0;                // the main thread runs its step (nested: more than one)
  bool unwinding_ = false;          // Terminate asked the task to end
  std::condition_variable turn_;    // signalled when the baton comes to this task
};

// The baton, the list of tasks and the hand-round.  One scheduler serves the
// application; tests make their own.
class Scheduler {
 public:
  // Milliseconds on a steady clock; the default is CLOCK_MONOTONIC.
  using Clock = std::function<uint64_t()>;
  explicit Scheduler(Clock clock = {});
  // Ends every task still running.
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // The idle step: passes over the tasks in list order, running the posted
  // steps (each slot cleared first, the task resumed after its step), then
  // hands the baton to every runnable task once; repeats while something was
  // done and the slice has not run out.  Answers whether anything was done
  // in the last pass (the caller then waits for events without sleeping).
  // A step that pumps events (a modal box) calls it again from within: the
  // other tasks go on meanwhile, so that a box one task's step shows holds
  // that task alone; the task whose step runs waits for its end.  Main
  // thread only.  A loop that follows the user (a menu held open, a drag)
  // makes fewer steps (`steps`): the others wait for a later hand-round,
  // their tasks with them.
  bool RunTasks(uint32_t slice_ms, StepsMade steps = StepsMade::kAll);

  // The steps the main thread runs now will never end: it is held for good
  // beneath them (inside a library that waits for a display that went) and
  // runs the rest of the program from there.  Their tasks are let go as if
  // their steps had ended, so that they can be brought to their prompts and
  // saved; nothing returns to the steps themselves.  Main thread only.
  void LetGoOfStepsUnderWay();

  // Hands the baton to one task until it gives it back (a task that is not
  // runnable is not handed anything).  Answers whether it ran.
  bool HandBaton(Task& task);

  // Called, on the thread of a task, when the task becomes ready without the
  // main thread's doing (the end of a blocking region, a sleep falling due
  // counts when the caller looks): the application wakes its event wait.
  void SetReadyNotice(std::function<void()> notice);

  // Milliseconds until the first sleeping task falls due (0 when one is due
  // or ready now, or has a step that a hand-round making `steps` makes), or
  // UINT32_MAX when no task will become ready by itself.
  uint32_t MillisecondsToNextReady(StepsMade steps = StepsMade::kAll) const;

  // The task whose posted step the main thread runs now (the innermost,
  // when a step pumps events and another's step runs inside it), or null.
  // Main thread only.
  Task* StepOwner() const { return steps_running_.empty() ? nullptr : steps_running_.back(); }

  // The tasks in the order they were made.
  std::vector<Task*> Tasks() const;
  uint64_t Now() const { return clock_(); }
  // Whether the calling thread holds the baton (a task's thread holding it,
  // or the main thread while no task does).
  bool CallerHoldsBaton() const;

 private:
  friend class Task;
  friend class BlockingRegion;

  void Add(Task* task);
  void Remove(Task* task);
  // With the lock held: whether the task has a posted step that a
  // hand-round making `steps` makes.
  static bool MakesStepOf(const Task& task, StepsMade steps);

  Clock clock_;
  mutable std::mutex mutex_;
  std::condition_variable main_turn_;  // signalled when the baton comes back
  Task* holder_ = nullptr;             // the task holding the baton; null: the main thread
  std::vector<Task*> tasks_;
  std::function<void()> ready_notice_;
  std::vector<Task*> steps_running_;  // main thread only: the tasks whose steps run, innermost last
};

// Around a wait that touches only buffers of the task's own (a socket, a
// pipe, the task link): the baton goes back to the main thread for the wait,
// so the interface lives on meanwhile, and is taken again (at the next
// hand-round) before the region ends.  Nothing the main thread may touch is
// read or written inside the region.  On the task's own thread; nothing on
// any other thread.
class BlockingRegion {
 public:
  BlockingRegion();
  // Waits for the baton; throws TaskUnwind when the task is being ended.
  ~BlockingRegion() noexcept(false);
  BlockingRegion(const BlockingRegion&) = delete;
  BlockingRegion& operator=(const BlockingRegion&) = delete;

 private:
  Task* task_;
};

}  // namespace zelk::tasks
