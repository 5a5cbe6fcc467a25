// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "framework/Thread.h"

namespace {

using namespace std::chrono_literals;

struct CountingListener : IThreadListener {
  std::atomic<int> calls{0};
  void onStopRequested() override { ++calls; }
};

// A body that runs until asked to stop, or returns at once when `quick`.
class LoopThread : public Thread {
 public:
  explicit LoopThread(bool quick = false) : quick_(quick) {}
  ~LoopThread() override { stop(); }
  void run() override {
    // Counted last: a test that waits for the count then reads the rest.
    sawStopAtStart = isStopRequested();
    if (markFinishedEarly) setFinished(true);
    ++runs;
    while (!quick_ && !isStopRequested()) std::this_thread::sleep_for(1ms);
  }
  std::atomic<int> runs{0};
  std::atomic<bool> sawStopAtStart{true};
  std::atomic<bool> markFinishedEarly{false};

 private:
  bool quick_;
};

void waitUntil(const std::function<bool()>& condition) {
  for (int i = 0; i < 2000 && !condition(); ++i) std::this_thread::sleep_for(1ms);
}

TEST(Thread, StopWithoutStartDoesNothing) {
  LoopThread t;
  CountingListener listener;
  t.setListener(&listener);
  t.stop();
  EXPECT_EQ(listener.calls, 0);
  EXPECT_FALSE(t.isRunning());
}

TEST(Thread, StopNotifiesListenerAndJoins) {
  LoopThread t;
  CountingListener listener;
  t.setListener(&listener);
  t.start();
  EXPECT_TRUE(t.isRunning());
  waitUntil([&] { return t.runs == 1; });
  EXPECT_FALSE(t.sawStopAtStart);
  t.stop();
  EXPECT_EQ(listener.calls, 1);
  EXPECT_FALSE(t.isRunning());
  EXPECT_TRUE(t.isStopRequested());
}

TEST(Thread, RestartWhileRunningStopsTheOldBodyOnce) {
  LoopThread t;
  CountingListener listener;
  t.setListener(&listener);
  t.start();
  waitUntil([&] { return t.runs == 1; });
  t.sawStopAtStart = true;
  t.start();
  EXPECT_EQ(listener.calls, 1);
  waitUntil([&] { return t.runs == 2; });
  EXPECT_EQ(t.runs, 2);
  EXPECT_FALSE(t.sawStopAtStart);  // the new body starts with a clear flag
  EXPECT_TRUE(t.isRunning());
  t.stop();
  EXPECT_EQ(listener.calls, 2);
}

TEST(Thread, RestartAfterBodyEndedDoesNotNotify) {
  LoopThread t(true);
  CountingListener listener;
  t.setListener(&listener);
  t.start();
  waitUntil([&] { return !t.isRunning(); });
  EXPECT_FALSE(t.isRunning());
  t.start();
  waitUntil([&] { return t.runs == 2 && !t.isRunning(); });
  EXPECT_EQ(listener.calls, 0);
  EXPECT_EQ(t.runs, 2);
}

TEST(Thread, SetFinishedEndsRunningStateWhileBodyLives) {
  LoopThread t;
  t.markFinishedEarly = true;
  t.start();
  waitUntil([&] { return !t.isRunning(); });
  EXPECT_FALSE(t.isRunning());
  t.stop();  // still joins the body, which was waiting for the stop
}

TEST(Thread, StopRightAfterStartIsNotLost) {
  for (int i = 0; i < 50; ++i) {
    LoopThread t;
    t.start();
    t.stop();  // would hang if the new thread cleared the flag after this
    EXPECT_FALSE(t.isRunning());
  }
}

}  // namespace
