// SPDX-License-Identifier: GPL-3.0-or-later
// What the device thread may do while it fills: allocate nothing, free
// nothing, and take no mutex but a priority-inheriting one (whose holder runs
// at the device thread's priority). Every allocator entry and the mutex lock
// are replaced here and counted per thread; the count runs only inside the
// buffer switch of the real device host, driven by the virtual device's
// clock, with the real decoder host and plug-ins behind it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "../host/HostHarness.h"
#include "engine/AsioWrapper.h"
#include "fixtures/TempDir.h"
#include "fixtures/dsd/DsdFixtures.h"
#include "platform/audio/DriverRegistry.h"

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

extern "C" {
// glibc's own allocator entries. The replacements below call these instead of malloc or free, so
// they never call back into themselves.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
}

namespace {

// Set only on the thread running a counted buffer switch, so allocations and locks on other
// threads are never counted.
thread_local bool inFill = false;
// Incremented on the device thread and read on the test thread.
std::atomic<int> allocations{0};
std::atomic<int> frees{0};
std::atomic<int> plainLocks{0};
std::atomic<int> inheritingLocks{0};

// glibc keeps the protocol in the mutex's kind (PTHREAD_MUTEX_PRIO_INHERIT_NP).
constexpr int kPriorityInherit = 32;

// Reads glibc's internal __kind field and counts a lock as priority-inheriting when the flag bit
// is set there, or as plain otherwise.
void countLock(const pthread_mutex_t* m) {
  if (!inFill) return;
  if ((m->__data.__kind & kPriorityInherit) != 0) {
    ++inheritingLocks;
  } else {
    ++plainLocks;
  }
}

using LockFn = int (*)(pthread_mutex_t*);
// The next definitions after this binary's own, found with RTLD_NEXT, so the replacements can
// forward to them.
LockFn realLock = nullptr;
LockFn realTryLock = nullptr;

// Runs at load time. The lock wrappers also call it themselves in case a mutex is locked before it
// has run.
__attribute__((constructor)) void findLocks() {
  realLock = reinterpret_cast<LockFn>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
  realTryLock = reinterpret_cast<LockFn>(dlsym(RTLD_NEXT, "pthread_mutex_trylock"));
}

void* counted(std::size_t n) noexcept {
  if (inFill) ++allocations;
  // A zero-size request is served as one byte.
  return __libc_malloc(n == 0 ? 1 : n);
}
void release(void* p) noexcept {
  // free(nullptr) is not counted.
  if (p != nullptr && inFill) ++frees;
  __libc_free(p);
}

}  // namespace

extern "C" {
// These definitions take the C library's names for the whole process, so allocations made by the
// loaded engine code reach them too.
void* malloc(std::size_t n) { return counted(n); }
void free(void* p) { release(p); }
void* calloc(std::size_t n, std::size_t size) {
  if (inFill) ++allocations;
  return __libc_calloc(n, size);
}
// Every realloc counts as an allocation, whatever the sizes.
void* realloc(void* p, std::size_t n) {
  if (inFill) ++allocations;
  return __libc_realloc(p, n);
}
// The lock is counted before the real one is taken, whether or not it would block.
int pthread_mutex_lock(pthread_mutex_t* m) {
  countLock(m);
  if (realLock == nullptr) findLocks();
  return realLock(m);
}
int pthread_mutex_trylock(pthread_mutex_t* m) {
  countLock(m);
  if (realTryLock == nullptr) findLocks();
  return realTryLock(m);
}
}

// Throws std::bad_alloc when the allocator gives null, as throwing operator new must.
void* operator new(std::size_t n) {
  if (void* p = counted(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  if (void* p = counted(n)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
// Every form of delete ends in release, so frees made during a fill are counted.
void operator delete(void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

namespace {

using hosttest::HostHarness;
using hosttest::idOf;

// The device host with its fills counted.
class CountingWrapper : public AsioWrapper {
 public:
  using AsioWrapper::AsioWrapper;
  // Counting is on only while the base buffer switch runs on this thread. fills is bumped
  // afterwards, outside the counted span.
  void onBufferSwitch(long index, bool direct) override {
    inFill = true;
    AsioWrapper::onBufferSwitch(index, direct);
    inFill = false;
    fills.fetch_add(1);
  }
  std::atomic<int> fills{0};
};

// Outcome counters for the test thread, updated by onEvent under eventLock.
std::mutex eventLock;
std::condition_variable eventSignal;
int tracksStarted = 0;
int listEnds = 0;
int errors = 0;

void onEvent(std::uint64_t, State state, void*, unsigned, const TrackId*) {
  std::lock_guard<std::mutex> guard(eventLock);
  if (state == NextTrackStarted) ++tracksStarted;
  if (state == NoMoreTracks) ++listEnds;
  if (state == Error) ++errors;
  eventSignal.notify_all();
}

// The host's events, as the engine passes them: those raised in a fill go
// through the wrapper's queue to its dispatcher thread.
void fromHost(std::uint64_t value, State state, void* user, unsigned code, const TrackId* id) {
  // deferFromFill returning true means it took the event. Otherwise the event is handled here
  // directly.
  if (AsioWrapper::deferFromFill(value, state, user, code, id)) return;
  onEvent(value, state, user, code, id);
}

// device is appended to the driver section, dsdOutput and resample are passed to the host and
// wrapper, and conversion is the mode open must report.
struct Mode {
  const char* name;
  const char* device;  // drivers.ini lines of the virtual device
  bool dsd;
  DsdOutput dsdOutput;
  bool resample;
  AsioWrapper::Conversion conversion;
};

void PrintTo(const Mode& m, std::ostream* os) { *os << m.name; }

const Mode kModes[] = {
    {"Pcm", "", false, DsdOutput::Dop, false, AsioWrapper::Conversion::None},
    {"DsdNative", "", true, DsdOutput::Native, false, AsioWrapper::Conversion::None},
    {"Dop", "dsd = no\n", true, DsdOutput::Dop, false, AsioWrapper::Conversion::None},
    {"DsdToPcm", "", true, DsdOutput::Pcm, false, AsioWrapper::Conversion::DsdToPcm},
    {"Resampled", "rates = 48000\n", false, DsdOutput::Dop, true, AsioWrapper::Conversion::Resampled},
};

class FillOwnership : public testing::TestWithParam<Mode> {};

TEST_P(FillOwnership, NoAllocationFreeOrPlainLockThroughAJoinAndTheEnd) {
  const Mode& mode = GetParam();
  fixtures::TempDir dir;
  const std::string ini = dir.file("drivers.ini");
  {
    std::ofstream out(ini);
    // The section is named after the virtual driver, so fromFiles registers it under the name open
    // uses below.
    out << "[" << asio::DriverRegistry::kVirtualDriverName << "]\nbackend = virtual\nclock = fast\n" << mode.device;
  }
  // Two tracks of one format: the second joins the first inside a fill.
  std::string a;
  std::string b;
  audioInfo_t info{};
  if (mode.dsd) {
    for (int n = 0; n < 2; ++n) {
      fixtures::dsd::DsfOptions options;
      options.groups = 24 + n * 8;  // 4096 bytes per channel each: 0.28 s and 0.37 s of DSD64
      options.seed = 3 + n;
      const auto fixture = fixtures::dsd::dsf(options);
      const std::string path = dir.file("t" + std::to_string(n) + ".dsf");
      fixtures::writeFile(path, fixture.file);
      (n == 0 ? a : b) = path;
    }
  } else {
    // Two 24-bit stereo files at 44100 Hz, the same format, so b joins a without a restart.
    a = hosttest::makeWave(dir, "a.wav", 44100, 24, 2, 15000, 300);
    b = hosttest::makeWave(dir, "b.wav", 44100, 24, 2, 20000, 500);
  }

  HostHarness harness;
  IDecoderHost& host = harness.host();
  CountingWrapper wrapper(asio::DriverRegistry::fromFiles({ini}));
  AsioWrapper::setCurrent(&wrapper);
  wrapper.setCallback(&onEvent);
  host.setCallback(&fromHost, nullptr);
  host.setBlankDuration(0);
  host.setDsdOutput(mode.dsdOutput);
  {
    std::lock_guard<std::mutex> guard(eventLock);
    tracksStarted = listEnds = errors = 0;
  }
  ASSERT_TRUE(host.prepare(a.c_str(), idOf(1)));
  host.getAudioInfo(info);
  // Native DSD is passed as 1 bit per sample. Every other mode uses the file's bit depth.
  const unsigned sourceBits = mode.dsd && mode.dsdOutput == DsdOutput::Native ? 1u : info.bitsPerSample;
  // open returns 0 on success. The DSD rate passed is the PCM-side rate times 16.
  ASSERT_EQ(wrapper.open(asio::DriverRegistry::kVirtualDriverName, info.channels, mode.dsdOutput, mode.dsd,
                         info.sampleRate, info.sampleRate * 16, sourceBits, mode.resample),
            0u);
  ASSERT_EQ(wrapper.conversion(), mode.conversion);
  const std::uint32_t rate = wrapper.deviceRate();
  // Passes the device rate when DSD is converted to PCM, and the file and device rates when
  // resampling, with 0 for whichever is unused.
  ASSERT_TRUE(host.setConversion(mode.conversion == AsioWrapper::Conversion::DsdToPcm ? rate : 0,
                                 mode.resample ? info.sampleRate : 0, mode.resample ? rate : 0,
                                 wrapper.waitsForSource()));
  // b is prepared after the conversion is set and before start, so the join to it happens inside a
  // fill.
  ASSERT_TRUE(host.prepare(b.c_str(), idOf(2)));
  host.setOutputable(true);
  host.setFillWaitLimit(wrapper.fillWaitLimitMicroseconds());
  // Zeroed just before start, so only fills of this run are counted.
  allocations = frees = plainLocks = inheritingLocks = 0;
  // The deleter does nothing, because the harness keeps ownership of the host.
  ASSERT_TRUE(wrapper.start(std::shared_ptr<IDecoderHost>(&host, [](IDecoderHost*) {}), false, nullptr));
  {
    std::unique_lock<std::mutex> guard(eventLock);
    // Waits up to 20 s for the list to end or an error to arrive.
    ASSERT_TRUE(eventSignal.wait_for(guard, std::chrono::seconds(20), [] { return listEnds > 0 || errors > 0; }));
    EXPECT_EQ(errors, 0);
    // Exactly one NextTrackStarted: the join from a to b.
    EXPECT_EQ(tracksStarted, 1);
  }
  // The wrapper is closed before the host stops, and is only then unset as current.
  wrapper.close();
  host.stop();
  AsioWrapper::setCurrent(nullptr);
  // More than 20 fills makes sure the zero counts cover real fill work.
  EXPECT_GT(wrapper.fills.load(), 20);
  EXPECT_EQ(allocations.load(), 0);
  EXPECT_EQ(frees.load(), 0);
  EXPECT_EQ(plainLocks.load(), 0);
  // Priority-inheriting locks are allowed, so their count is only recorded, not checked.
  RecordProperty("fills", wrapper.fills.load());
  RecordProperty("priorityInheritingLocks", inheritingLocks.load());
}

INSTANTIATE_TEST_SUITE_P(Modes, FillOwnership, testing::ValuesIn(kModes),
                         [](const testing::TestParamInfo<Mode>& param) { return std::string(param.param.name); });

}  // namespace
