// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <numeric>
#include <thread>
#include <vector>

#include "framework/CommonBuffer.h"

namespace {

using namespace std::chrono_literals;

// Hands over fresh storage; setStorage receives the array through a unique_ptr, so each test's
// ring lives inside its buffer.
std::unique_ptr<std::uint8_t[]> storage(std::uint32_t n) {
  return std::unique_ptr<std::uint8_t[]>(new std::uint8_t[n]);
}

// Consecutive values from first, wrapping at 256, so a misordered or lost byte shows up as a wrong
// value; e.g. bytes(3, 100) is 100, 101, 102.
std::vector<std::uint8_t> bytes(std::uint32_t n, std::uint8_t first = 0) {
  std::vector<std::uint8_t> v(n);
  std::iota(v.begin(), v.end(), first);
  return v;
}

// read is only called here with the buffer's own PriorityMutex held; the result is the count
// actually copied, which can be less than n.
std::uint32_t readLocked(CommonBuffer& b, std::uint8_t* dest, std::uint32_t n) {
  std::lock_guard<PriorityMutex> guard(b.lock());
  return b.read(dest, n);
}

// Four bytes are present, so asking for ten yields 4, and a second read on the now empty ring
// yields 0 rather than blocking.
TEST(CommonBuffer, ReadTakesAtMostWhatIsThere) {
  CommonBuffer b;
  b.setStorage(storage(16), 16);
  const auto in = bytes(4, 1);
  b.write(in.data(), 4);
  std::uint8_t out[10] = {};
  EXPECT_EQ(readLocked(b, out, 10), 4u);
  EXPECT_EQ(std::vector<std::uint8_t>(out, out + 4), in);
  EXPECT_EQ(readLocked(b, out, 10), 0u);
}

TEST(CommonBuffer, WrapsAroundAndKeepsOrder) {
  CommonBuffer b;
  b.setStorage(storage(10), 10);
  std::uint8_t out[10];
  const auto first = bytes(7, 0);
  b.write(first.data(), 7);
  ASSERT_EQ(readLocked(b, out, 7), 7u);
  // 7 + 3 ends exactly at the end of storage; the next 5 wrap.
  const auto second = bytes(3, 100);
  b.write(second.data(), 3);
  const auto third = bytes(5, 200);
  b.write(third.data(), 5);
  // The two writes left 8 bytes spanning the end of the 10-byte storage (3 at positions 7 to 9, 5
  // at 0 to 4); one read must join both pieces in order.
  ASSERT_EQ(readLocked(b, out, 8), 8u);
  const std::vector<std::uint8_t> expected = {100, 101, 102, 200, 201, 202, 203, 204};
  EXPECT_EQ(std::vector<std::uint8_t>(out, out + 8), expected);
}

TEST(CommonBuffer, WaitForDataReportsEndWithinAStep) {
  CommonBuffer b;
  b.setStorage(storage(16), 16);
  // launch::async runs the wait on its own thread, so the main thread can first check that it is
  // still blocked before acting.
  auto reader = std::async(std::launch::async, [&] { return b.waitForData(); });
  EXPECT_EQ(reader.wait_for(20ms), std::future_status::timeout);  // nothing yet: it waits
  b.markEnd();
  ASSERT_EQ(reader.wait_for(2s), std::future_status::ready);
  // 2 is the end result; with nothing ever written the buffer also counts as drained.
  EXPECT_EQ(reader.get(), 2);
  EXPECT_TRUE(b.isDrained());
}

TEST(CommonBuffer, WaitForDataWakesOnWrite) {
  CommonBuffer b;
  b.setStorage(storage(16), 16);
  auto reader = std::async(std::launch::async, [&] { return b.waitForData(); });
  const auto in = bytes(3);
  b.write(in.data(), 3);
  // 0 is the data result, returned once the write lands.
  EXPECT_EQ(reader.get(), 0);
}

// The device thread's wait is bounded: without data it gives up, while data,
// the end or a release inside the bound still end the wait at once.
TEST(CommonBuffer, BoundedReadWaitGivesUpOnlyWhenNothingCame) {
  CommonBuffer b;
  b.setStorage(storage(16), 16);
  b.setReadLimit(5ms);
  // With nothing written and a 5 ms limit the wait ends with kTimedOut instead of blocking.
  EXPECT_EQ(b.waitForData(), CommonBuffer::kTimedOut);
  b.setReadLimit(10s);
  auto reader = std::async(std::launch::async, [&] { return b.waitForData(); });
  EXPECT_EQ(reader.wait_for(10ms), std::future_status::timeout);
  const auto in = bytes(2);
  b.write(in.data(), 2);
  ASSERT_EQ(reader.wait_for(2s), std::future_status::ready);
  EXPECT_EQ(reader.get(), CommonBuffer::kData);
  std::uint8_t out[2];
  // Emptying the ring first makes the next wait block, so only release can end it.
  ASSERT_EQ(readLocked(b, out, 2), 2u);
  auto released = std::async(std::launch::async, [&] { return b.waitForData(); });
  EXPECT_EQ(released.wait_for(10ms), std::future_status::timeout);
  b.release();
  ASSERT_EQ(released.wait_for(2s), std::future_status::ready);
  EXPECT_EQ(released.get(), CommonBuffer::kAborted);
}

TEST(CommonBuffer, ReleaseAbortsAWaitingReader) {
  CommonBuffer b;
  b.setStorage(storage(16), 16);
  auto reader = std::async(std::launch::async, [&] { return b.waitForData(); });
  EXPECT_EQ(reader.wait_for(15ms), std::future_status::timeout);
  b.release();
  // 1 is the abort result; release also drops the storage, leaving capacity 0.
  EXPECT_EQ(reader.get(), 1);
  EXPECT_EQ(b.capacity(), 0u);
}

TEST(CommonBuffer, StopAbortsWriterUntilReset) {
  CommonBuffer b;
  b.setStorage(storage(8), 8);
  const auto fill = bytes(8);
  b.write(fill.data(), 8);
  // The ring holds 8 of 8 bytes, so asking for 4 free bytes has to wait.
  auto writer = std::async(std::launch::async, [&] { return b.waitForSpace(4); });
  EXPECT_EQ(writer.wait_for(15ms), std::future_status::timeout);  // full: it waits
  b.onStopRequested();
  ASSERT_EQ(writer.wait_for(2s), std::future_status::ready);
  EXPECT_EQ(writer.get(), 1);
  // The abort stays: a later wait that has to wait returns at once.
  EXPECT_EQ(b.waitForSpace(4), 1);
  // Room that is there is still granted.
  EXPECT_EQ(b.waitForSpace(0), 0);
  // reset clears the abort left by onStopRequested and empties the ring; refilling it makes the
  // next wait block again.
  b.reset();
  b.write(fill.data(), 8);
  auto again = std::async(std::launch::async, [&] { return b.waitForSpace(4); });
  EXPECT_EQ(again.wait_for(50ms), std::future_status::timeout);  // waits again
  std::uint8_t out[8];
  readLocked(b, out, 8);
  // Reading all 8 bytes frees the room, so the waiting writer gets 0.
  EXPECT_EQ(again.get(), 0);
}

TEST(CommonBuffer, ResetWakesWaitingWriterWithRoom) {
  CommonBuffer b;
  b.setStorage(storage(8), 8);
  const auto fill = bytes(8);
  b.write(fill.data(), 8);
  auto writer = std::async(std::launch::async, [&] { return b.waitForSpace(8); });
  EXPECT_EQ(writer.wait_for(15ms), std::future_status::timeout);
  // reset empties the ring, so the 8 bytes of room the writer asked for now exist and its wait
  // returns 0.
  b.reset();
  EXPECT_EQ(writer.get(), 0);
  EXPECT_EQ(b.used(), 0u);
}

// A writer and a reader on real threads move a long pattern through a small
// ring in uneven chunks; every byte arrives once and in order.
TEST(CommonBuffer, WriterAndReaderThreadsMoveEveryByteInOrder) {
  CommonBuffer b;
  b.setStorage(storage(1000), 1000);
  // 300,000 bytes go as 900 chunks of 333 and a last one of 300; the 1000-byte ring holds at most
  // three whole chunks, so the writer keeps blocking in waitForSpace.
  constexpr std::uint32_t kTotal = 300'000;
  std::thread writer([&] {
    std::vector<std::uint8_t> chunk(333);
    std::uint32_t sent = 0;
    while (sent < kTotal) {
      const std::uint32_t n = std::min<std::uint32_t>(333, kTotal - sent);
      for (std::uint32_t i = 0; i < n; ++i) chunk[i] = static_cast<std::uint8_t>((sent + i) * 7);
      // A nonzero result means the wait was aborted; the writer then stops without marking the
      // end.
      if (b.waitForSpace(n) != 0) return;
      b.write(chunk.data(), n);
      sent += n;
    }
    b.markEnd();
  });
  std::uint32_t received = 0;
  bool inOrder = true;
  std::uint8_t out[257];
  for (;;) {
    const int r = b.waitForData();
    // The loop counts on the end being reported only after every written byte was read; received
    // is checked against kTotal below.
    if (r == 2) break;
    ASSERT_EQ(r, 0);
    const std::uint32_t n = readLocked(b, out, sizeof out);
    // Byte k of the stream is k times 7 modulo 256, the writer's formula; reads of up to 257 bytes
    // cut the stream at other points than the 333-byte writes.
    for (std::uint32_t i = 0; i < n; ++i) inOrder &= out[i] == static_cast<std::uint8_t>((received + i) * 7);
    received += n;
  }
  writer.join();
  EXPECT_EQ(received, kTotal);
  EXPECT_TRUE(inOrder);
  EXPECT_TRUE(b.isDrained());
}

}  // namespace
