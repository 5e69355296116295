// The baton: one runner at a time among the main thread and the tasks,
// yields, suspensions, sleeps, posted main-thread steps, blocking regions and
// ending a task from outside.  These tests also run under ThreadSanitizer
// (make tsan-test): the shared fields below are plain, unlocked variables,
// so any hand-over the baton failed to order shows as a data race.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/tasks/task.h"

namespace zelk::tasks {
namespace {

// What the runners share, without locks of its own.
struct Shared {
  int runners = 0;          // code running now: must never exceed 1
  int most_runners = 0;
  std::vector<std::string> log;
  int steps_on_main = 0;
  int steps_elsewhere = 0;
  std::thread::id main_thread = std::this_thread::get_id();

  void Enter() {
    ++runners;
    if (runners > most_runners) most_runners = runners;
  }
  void Leave() { --runners; }
};

// A task whose body is a function of the task.
class FunctionTask : public Task {
 public:
  FunctionTask(Scheduler& scheduler, std::function<void(FunctionTask&)> body)
      : Task(scheduler), body_(std::move(body)) {}
  ~FunctionTask() override { Terminate(); }

 protected:
  void Run() override { body_(*this); }

 private:
  std::function<void(FunctionTask&)> body_;
};

// Runs the idle step until every task has finished (or a bound is reached).
void RunUntilFinished(Scheduler& scheduler, const std::vector<std::unique_ptr<FunctionTask>>& tasks,
                      Shared* shared = nullptr) {
  for (int round = 0; round < 100000; ++round) {
    bool all_finished = true;
    for (const auto& task : tasks) all_finished = all_finished && task->IsFinished();
    if (all_finished) return;
    if (shared) {
      // The main thread touches the shared fields between idle steps.
      shared->Enter();
      shared->log.push_back("main");
      shared->Leave();
    }
    scheduler.RunTasks(50);
    std::this_thread::yield();
  }
  FAIL() << "the tasks did not finish";
}

TEST(Baton, ManyTasksYieldSleepAndPostWithOneRunnerAtATime) {
  Scheduler scheduler;
  Shared shared;
  constexpr int kTasks = 12;
  constexpr int kRounds = 40;
  std::vector<std::unique_ptr<FunctionTask>> tasks;
  for (int t = 0; t < kTasks; ++t) {
    tasks.push_back(std::make_unique<FunctionTask>(scheduler, [&shared, t](FunctionTask& self) {
      for (int round = 0; round < kRounds; ++round) {
        shared.Enter();
        shared.log.push_back("task " + std::to_string(t));
        shared.Leave();
        switch ((round + t) % 3) {
          case 0: self.Yield(); break;
          case 1: self.Sleep(1); break;
          case 2:
            self.OnMain([&shared] {
              shared.Enter();
              if (std::this_thread::get_id() == shared.main_thread)
                ++shared.steps_on_main;
              else
                ++shared.steps_elsewhere;
              shared.Leave();
            });
            break;
        }
      }
    }));
  }
  for (auto& task : tasks) task->Resume();
  RunUntilFinished(scheduler, tasks, &shared);

  EXPECT_EQ(shared.most_runners, 1);
  EXPECT_EQ(shared.steps_elsewhere, 0);
  int expected_steps = 0;
  for (int t = 0; t < kTasks; ++t)
    for (int round = 0; round < kRounds; ++round) expected_steps += (round + t) % 3 == 2;
  EXPECT_EQ(shared.steps_on_main, expected_steps);
  int task_entries = 0;
  for (const std::string& entry : shared.log) task_entries += entry != "main";
  EXPECT_EQ(task_entries, kTasks * kRounds);
}

TEST(Baton, APostedStepRunsOnceOnTheMainThreadBeforeTheTaskGoesOn) {
  Scheduler scheduler;
  std::vector<std::string> order;
  std::thread::id step_thread;
  auto task = std::make_unique<FunctionTask>(scheduler, [&](FunctionTask& self) {
    order.push_back("before");
    self.OnMain([&] {
      step_thread = std::this_thread::get_id();
      order.push_back("step");
    });
    order.push_back("after");
  });
  task->Resume();
  // The first hand-round runs the task up to its post; the step and the
  // rest of the task follow within the same idle step.
  scheduler.RunTasks(1000);
  EXPECT_EQ(order, (std::vector<std::string>{"before", "step", "after"}));
  EXPECT_EQ(step_thread, std::this_thread::get_id());
  EXPECT_TRUE(task->IsFinished());
  EXPECT_FALSE(task->HasPostedCall());
}

// Memory the system refuses a step run on the main thread for a task is the
// task's: it comes back on the task's thread, where the interpreter answers
// it, and the main thread's loop goes on.
TEST(Baton, MemoryRefusedAPostedStepComesBackOnTheTasksThread) {
  Scheduler scheduler;
  std::vector<std::string> order;
  std::thread::id caught_on;
  auto task = std::make_unique<FunctionTask>(scheduler, [&](FunctionTask& self) {
    for (const bool length : {false, true}) {
      try {
        self.OnMain([&] {
          order.push_back("step");
          if (length) throw std::length_error("too long");
          throw std::bad_alloc();
        });
        order.push_back("not refused");
      } catch (const std::bad_alloc&) {
        order.push_back("refused");
        caught_on = std::this_thread::get_id();
      } catch (const std::length_error&) {
        order.push_back("too long");
      }
    }
    self.OnMain([&] { order.push_back("next step"); });
  });
  task->Resume();
  scheduler.RunTasks(1000);
  EXPECT_EQ(order, (std::vector<std::string>{"step", "refused", "step", "too long", "next step"}));
  EXPECT_NE(caught_on, std::this_thread::get_id());
  EXPECT_TRUE(task->IsFinished());
}

// A step asked of a task by code that is not on that task's thread: on the
// main thread (serving the task's request itself) it runs at once; on
// another task's thread that task posts it and waits.  Neither waits for a
// baton its thread does not hold.
TEST(Baton, AStepAskedOfATaskFromAnotherThreadRunsOnTheMainThreadWithoutHanging) {
  Scheduler scheduler;
  std::vector<std::string> order;
  FunctionTask idle(scheduler, [](FunctionTask& self) { self.Suspend(); });
  idle.OnMain([&] { order.push_back("asked on the main thread"); });
  EXPECT_EQ(order, std::vector<std::string>{"asked on the main thread"});
  EXPECT_FALSE(idle.HasPostedCall());

  std::thread::id step_thread;
  FunctionTask asker(scheduler, [&](FunctionTask&) {
    idle.OnMain([&] {
      step_thread = std::this_thread::get_id();
      order.push_back("asked by another task");
    });
    order.push_back("after");
  });
  asker.Resume();
  for (int round = 0; round < 100 && !asker.IsFinished(); ++round) scheduler.RunTasks(10);
  EXPECT_TRUE(asker.IsFinished());
  EXPECT_EQ(order, (std::vector<std::string>{"asked on the main thread", "asked by another task", "after"}));
  EXPECT_EQ(step_thread, std::this_thread::get_id());
}

// The hand-rounds of a loop that follows the user make fewer steps: with a
// menu held open only output steps, during a drag none; the tasks whose
// steps are held wait (and do not count as ready) until a full round, while
// a task that needs no step runs on.
TEST(Baton, HandRoundsWhileTheUserTracksHoldBackTheStepsTheyDoNotMake) {
  struct Case {
    const char* name;
    StepsMade steps;
    bool output_step_made, other_step_made;
  };
  const Case cases[] = {
      {"menu held open", StepsMade::kOutputOnly, true, false},
      {"drag", StepsMade::kNone, false, false},
      {"main loop", StepsMade::kAll, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint64_t now = 1000;
    Scheduler scheduler([&] { return now; });
    std::vector<std::string> made;
    int counted = 0;
    FunctionTask writer(scheduler, [&](FunctionTask& self) {
      self.OnMain([&] { made.push_back("output"); }, StepKind::kOutput);
    });
    FunctionTask closer(scheduler, [&](FunctionTask& self) { self.OnMain([&] { made.push_back("other"); }); });
    FunctionTask counter(scheduler, [&](FunctionTask& self) {
      for (;;) {
        ++counted;
        self.Sleep(100);
      }
    });
    writer.Resume();
    closer.Resume();
    counter.Resume();
    // The first round runs each task up to its post or its sleep.
    scheduler.RunTasks(0, c.steps);
    scheduler.RunTasks(0, c.steps);
    EXPECT_EQ(std::count(made.begin(), made.end(), "output"), c.output_step_made ? 1 : 0);
    EXPECT_EQ(std::count(made.begin(), made.end(), "other"), c.other_step_made ? 1 : 0);
    EXPECT_EQ(writer.IsFinished(), c.output_step_made);
    EXPECT_EQ(closer.IsFinished(), c.other_step_made);
    // A held step keeps nobody ready: the wait lasts until the sleep's end.
    EXPECT_EQ(scheduler.MillisecondsToNextReady(c.steps), 100u);
    EXPECT_EQ(scheduler.MillisecondsToNextReady(), c.other_step_made ? 100u : 0u);
    now += 100;
    scheduler.RunTasks(0, c.steps);
    EXPECT_EQ(counted, 2);
    // The main loop's round makes whatever was held.
    scheduler.RunTasks(0);
    EXPECT_TRUE(writer.IsFinished());
    EXPECT_TRUE(closer.IsFinished());
    EXPECT_EQ(made.size(), 2u);
  }
}

TEST(Baton, ASuspendedTaskRunsOnlyAfterResume) {
  Scheduler scheduler;
  int passes = 0;
  auto task = std::make_unique<FunctionTask>(scheduler, [&](FunctionTask& self) {
    ++passes;
    self.Suspend();
    ++passes;
  });
  task->Resume();
  // The step repeats its passes until one finds nothing to do.
  scheduler.RunTasks(1000);
  EXPECT_EQ(passes, 1);
  EXPECT_TRUE(task->IsSuspended());
  // Every task suspended: one pass, nothing done.
  EXPECT_FALSE(scheduler.RunTasks(1000));
  EXPECT_EQ(passes, 1);
  EXPECT_EQ(scheduler.MillisecondsToNextReady(), UINT32_MAX);
  task->Resume();
  task->Resume();  // resuming a ready task changes nothing
  EXPECT_EQ(scheduler.MillisecondsToNextReady(), 0u);
  scheduler.RunTasks(1000);
  EXPECT_EQ(passes, 2);
  EXPECT_TRUE(task->IsFinished());
}

TEST(Baton, ASleepingTaskWaitsForItsTime) {
  uint64_t now = 1000;
  Scheduler scheduler([&] { return now; });
  bool woke = false;
  auto task = std::make_unique<FunctionTask>(scheduler, [&](FunctionTask& self) {
    self.Sleep(250);
    woke = true;
  });
  task->Resume();
  scheduler.RunTasks(0);
  EXPECT_EQ(task->ThreadState(), Task::State::kSleeping);
  EXPECT_EQ(scheduler.MillisecondsToNextReady(), 250u);
  now += 249;
  EXPECT_FALSE(scheduler.RunTasks(0));
  EXPECT_FALSE(woke);
  now += 1;
  EXPECT_EQ(scheduler.MillisecondsToNextReady(), 0u);
  scheduler.RunTasks(0);
  EXPECT_TRUE(woke);
}

TEST(Baton, ABlockedTaskLetsTheOthersRun) {
  Scheduler scheduler;
  std::atomic<int> notices{0};
  scheduler.SetReadyNotice([&] { ++notices; });
  std::promise<int> delivery;
  std::future<int> delivered = delivery.get_future();
  int received = 0;
  bool producer_ran_while_blocked = false;
  bool blocked = false;  // shared: written by the waiting task before its region
  std::vector<std::unique_ptr<FunctionTask>> tasks;
  tasks.push_back(std::make_unique<FunctionTask>(scheduler, [&](FunctionTask&) {
    blocked = true;
    int value = 0;
    {
      BlockingRegion region;
      value = delivered.get();  // a private wait: touches nothing shared
    }
    blocked = false;
    received = value;
  }));
  tasks.push_back(std::make_unique<FunctionTask>(scheduler, [&](FunctionTask& self) {
    while (!blocked) self.Yield();
    producer_ran_while_blocked = true;
    delivery.set_value(42);
  }));
  for (auto& task : tasks) task->Resume();
  RunUntilFinished(scheduler, tasks);
  EXPECT_TRUE(producer_ran_while_blocked);
  EXPECT_EQ(received, 42);
  EXPECT_EQ(notices.load(), 1);
}

TEST(Baton, EndingATaskUnwindsItsStack) {
  Scheduler scheduler;
  bool unwound = false;
  bool went_on = false;
  struct Guard {
    bool& flag;
    ~Guard() { flag = true; }
  };
  auto task = std::make_unique<FunctionTask>(scheduler, [&](FunctionTask& self) {
    Guard guard{unwound};
    self.Suspend();
    went_on = true;
  });
  task->Resume();
  scheduler.RunTasks(1000);
  ASSERT_TRUE(task->IsSuspended());
  task->Terminate();
  EXPECT_TRUE(task->IsFinished());
  EXPECT_TRUE(unwound);
  EXPECT_FALSE(went_on);
  // A task that never started ends without running.
  bool ran = false;
  auto idle = std::make_unique<FunctionTask>(scheduler, [&](FunctionTask&) { ran = true; });
  idle.reset();
  EXPECT_FALSE(ran);
}

// A step that pumps events (a modal box of one task) runs the scheduler
// from within: the other tasks go on meanwhile, each with one runner at a
// time, while the task whose step it is waits for its end, even when
// something resumes it meanwhile.
TEST(Baton, AStepThatPumpsEventsLetsTheOtherTasksRunButNotItsOwn) {
  Scheduler scheduler;
  Shared shared;
  std::unique_ptr<FunctionTask> boxed, other;
  int otherRounds = 0;
  bool boxedWentOnEarly = false;
  bool stepDone = false;
  boxed = std::make_unique<FunctionTask>(scheduler, [&](FunctionTask& self) {
    self.OnMain([&] {
      // The box's own event loop: it ends once the other task has run.
      for (int round = 0; round < 10000 && otherRounds < 3; ++round) {
        EXPECT_TRUE(self.InStep());
        self.Resume();
        scheduler.RunTasks(50);
        std::this_thread::yield();
      }
      stepDone = true;
    });
    shared.Enter();
    boxedWentOnEarly = !stepDone;
    shared.log.push_back("boxed after its step");
    shared.Leave();
  });
  other = std::make_unique<FunctionTask>(scheduler, [&](FunctionTask& self) {
    for (int round = 0; round < 3; ++round) {
      shared.Enter();
      shared.log.push_back("other " + std::to_string(round));
      ++otherRounds;
      shared.Leave();
      self.Yield();
    }
  });
  boxed->Resume();
  other->Resume();
  std::vector<std::unique_ptr<FunctionTask>> tasks;
  tasks.push_back(std::move(boxed));
  tasks.push_back(std::move(other));
  RunUntilFinished(scheduler, tasks);
  EXPECT_EQ(otherRounds, 3);
  EXPECT_FALSE(boxedWentOnEarly);
  EXPECT_FALSE(tasks[0]->InStep());
  EXPECT_EQ(shared.most_runners, 1);
  ASSERT_EQ(shared.log.size(), 4u);
  EXPECT_EQ(shared.log.back(), "boxed after its step");
}

TEST(Baton, OnlyTheHolderHoldsTheBaton) {
  Scheduler scheduler;
  bool task_holds = false;
  auto task = std::make_unique<FunctionTask>(scheduler, [&](FunctionTask& self) {
    task_holds = scheduler.CallerHoldsBaton() && Task::Current() == &self;
  });
  EXPECT_TRUE(scheduler.CallerHoldsBaton());
  EXPECT_EQ(Task::Current(), nullptr);
  task->Resume();
  scheduler.RunTasks(1000);
  EXPECT_TRUE(task_holds);
}

}  // namespace
}  // namespace zelk::tasks
