// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace asio {

// What a session's record tells besides the samples.
struct CaptureRecord {
  std::string sampleType;
  double rate = 0;
  long bufferFrames = 0;
  std::string clock;
  bool realtimePriority = false;       // the clock thread got the real-time class
  std::string realtimeRoute = "none";  // how: "fifo", "rtkit", "portal" or "none"
  std::uint64_t callbacks = 0;
  std::uint64_t failedFills = 0;  // the host had nothing ready; on the fast clock only a retry
  std::uint64_t lateFills = 0;
  std::uint64_t sourceUnderruns = 0;  // periods the host filled with silence: no data in time
  double longestFillMicroseconds = 0;
  double fillMicrosecondsP999 = 0;
  std::optional<double> volumeDb;  // the device's volume control at the end; none without one
};

// One device session written as it is played: PCM (and DoP) as
// WAVE_FORMAT_EXTENSIBLE, native DSD as DSDIFF whose sound data are the
// interleaved MSB-first bytes; beside it a JSON record.
class CaptureWriter {
 public:
  CaptureWriter() = default;
  ~CaptureWriter();
  CaptureWriter(const CaptureWriter&) = delete;
  CaptureWriter& operator=(const CaptureWriter&) = delete;

  // Starts capture-NNNN.wav/.dff and its capture-NNNN.json, numbered after
  // the highest file already there, or the next free number when another
  // session takes that one first. Without audio only the record is written
  // (long timing runs).
  bool open(const std::string& folder, bool dsd, int channels, double rate, int bytesPerSample, bool audio = true);
  bool isOpen() const { return open_; }
  // One device buffer per channel, `bytes` bytes each (frames x width, or DSD
  // bytes). False once a write failed (a full disk): nothing more is written,
  // and error() says why.
  bool append(void* const* channelBuffers, long bytes);
  // False when the sizes or the record could not be written and append()
  // had not already failed.
  bool close(const CaptureRecord& record);
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }

  static int nextNumber(const std::string& folder);

 private:
  void writeWaveHeader();
  void writeDsdiffHeader();
  bool closedWell(const std::string& failedBefore);
  bool put(std::FILE* file, const void* data, std::size_t size, const std::string& path);

  std::FILE* file_ = nullptr;
  std::FILE* record_ = nullptr;
  bool open_ = false;
  std::string path_;
  std::string recordPath_;
  bool dsd_ = false;
  int channels_ = 0;
  double rate_ = 0;
  int bytesPerSample_ = 0;
  std::uint64_t dataBytes_ = 0;
  long dsdHeaderBytes_ = 0;
  std::string error_;  // the first failed write; empty while all went well
  std::vector<std::uint8_t> interleaved_;
};

}  // namespace asio
