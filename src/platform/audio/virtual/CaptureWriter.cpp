// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/virtual/CaptureWriter.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string_view>

namespace asio {
namespace {

void putLe(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void putBe(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void putId(std::vector<std::uint8_t>& out, const char* id) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(id[i]));
}

// Byte offsets patched when the session ends.
constexpr long kWaveRiffSize = 4;
constexpr long kWaveDataSize = 64;
constexpr long kWaveHeaderBytes = 68;
constexpr long kDffFormSize = 4;
// Taken for the record when the session starts, so that a disk that fills up
// while it plays still has room to say so. Spaces are JSON whitespace.
constexpr std::size_t kRecordReserve = 4096;

// Another player may capture into the same folder: a name is taken only by
// creating it, never by overwriting what is there.
std::FILE* createNew(const std::string& path, int& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) {
    error = errno;
    ::close(fd);
    ::unlink(path.c_str());
  }
  return file;
}

std::string jsonText(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) continue;
    out += c;
  }
  return out;
}

// Periods played as silence. A fast clock asks again after a fill that was
// not ready, so there such a fill loses nothing: it is a retry.
std::uint64_t underruns(const CaptureRecord& r) {
  return (r.clock == "fast" ? 0 : r.failedFills + r.lateFills) + r.sourceUnderruns;
}

std::string fixed(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", v);
  return text;
}

}  // namespace

bool CaptureWriter::put(std::FILE* file, const void* data, std::size_t size, const std::string& path) {
  if (!error_.empty()) return false;
  // Flushed at once: a full disk is told while the session still plays, not
  // found later in a file that stops short.
  if (std::fwrite(data, 1, size, file) == size && std::fflush(file) == 0) return true;
  error_ = "cannot write " + path + ": " + std::strerror(errno);
  // What did not fit is dropped, so the sizes can still be patched in.
  __fpurge(file);
  return false;
}

CaptureWriter::~CaptureWriter() {
  if (open_) close({});
}

namespace {

// "capture-<4 or more digits>.<wav|dff|json>": the digits, or empty when the name
// is not one of ours. Matched by hand: std::regex shares the locale's narrow
// cache between threads, and two players may look at once.
std::string_view captureDigits(std::string_view file) {
  constexpr std::string_view prefix = "capture-";
  if (file.substr(0, prefix.size()) != prefix) return {};
  const std::size_t dot = file.rfind('.');
  if (dot == std::string_view::npos) return {};
  const std::string_view ext = file.substr(dot + 1);
  if (ext != "wav" && ext != "dff" && ext != "json") return {};
  const std::string_view digits = file.substr(prefix.size(), dot - prefix.size());
  if (digits.size() < 4) return {};
  for (const char c : digits) {
    if (c < '0' || c > '9') return {};
  }
  return digits;
}

}  // namespace

int CaptureWriter::nextNumber(const std::string& folder) {
  int highest = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string file = entry.path().filename().string();
    const std::string_view digits = captureDigits(file);
    if (digits.empty()) continue;
    // A number too large to count up from is passed over, not thrown on.
    int number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error == std::errc() && number < 1'000'000'000) highest = std::max(highest, number);
  }
  return highest + 1;
}

bool CaptureWriter::open(const std::string& folder, bool dsd, int channels, double rate, int bytesPerSample,
                         bool audio) {
  if (open_) close({});
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // The record claims the number; a number someone else holds (the record or
  // the audio file exists) moves on to the next.
  const int first = nextNumber(folder);
  for (int number = first;; ++number) {
    if (number - first > 10000) return false;
    char name[32];
    std::snprintf(name, sizeof name, "capture-%04d", number);
    const std::string base = (std::filesystem::path(folder) / name).string();
    int error = 0;
    record_ = createNew(base + ".json", error);
    if (record_ == nullptr) {
      if (error == EEXIST) continue;
      return false;
    }
    recordPath_ = base + ".json";
    path_ = audio ? base + (dsd ? ".dff" : ".wav") : std::string();
    if (!audio) break;
    file_ = createNew(path_, error);
    if (file_ != nullptr) break;
    std::fclose(record_);
    record_ = nullptr;
    ::unlink(recordPath_.c_str());
    if (error != EEXIST) return false;
  }
  dsd_ = dsd;
  channels_ = channels;
  rate_ = rate;
  bytesPerSample_ = dsd ? 1 : bytesPerSample;
  open_ = true;
  dataBytes_ = 0;
  error_.clear();
  const std::string blank(kRecordReserve, ' ');
  put(record_, blank.data(), blank.size(), recordPath_);
  if (!audio) return error_.empty();
  if (dsd_) {
    writeDsdiffHeader();
  } else {
    writeWaveHeader();
  }
  return error_.empty();
}

void CaptureWriter::writeWaveHeader() {
  std::vector<std::uint8_t> h;
  h.reserve(kWaveHeaderBytes);
  const auto rate = static_cast<std::uint32_t>(rate_);
  const auto align = static_cast<std::uint32_t>(channels_ * bytesPerSample_);
  putId(h, "RIFF");
  putLe(h, 0, 4);
  putId(h, "WAVE");
  putId(h, "fmt ");
  putLe(h, 40, 4);
  putLe(h, 0xFFFE, 2);
  putLe(h, static_cast<std::uint64_t>(channels_), 2);
  putLe(h, rate, 4);
  putLe(h, static_cast<std::uint64_t>(rate) * align, 4);
  putLe(h, align, 2);
  putLe(h, static_cast<std::uint64_t>(bytesPerSample_) * 8, 2);
  putLe(h, 22, 2);
  putLe(h, static_cast<std::uint64_t>(bytesPerSample_) * 8, 2);  // valid bits: the whole container
  putLe(h, channels_ == 2 ? 3 : 0, 4);
  static const std::uint8_t kPcm[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                        0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  for (const std::uint8_t b : kPcm) h.push_back(b);
  putId(h, "data");
  putLe(h, 0, 4);
  put(file_, h.data(), h.size(), path_);
}

void CaptureWriter::writeDsdiffHeader() {
  std::vector<std::uint8_t> prop;
  prop.reserve(128);
  putId(prop, "SND ");
  putId(prop, "FS  ");
  putBe(prop, 4, 8);
  putBe(prop, static_cast<std::uint64_t>(rate_), 4);
  putId(prop, "CHNL");
  putBe(prop, 2 + 4 * static_cast<std::uint64_t>(channels_), 8);
  putBe(prop, static_cast<std::uint64_t>(channels_), 2);
  for (int c = 0; c < channels_; ++c) {
    if (channels_ == 2) {
      putId(prop, c == 0 ? "SLFT" : "SRGT");
    } else {
      const char id[4] = {'C', static_cast<char>('0' + c / 100 % 10), static_cast<char>('0' + c / 10 % 10),
                          static_cast<char>('0' + c % 10)};
      prop.insert(prop.end(), id, id + 4);
    }
  }
  putId(prop, "CMPR");
  putBe(prop, 4 + 1 + 14, 8);
  putId(prop, "DSD ");
  prop.push_back(14);
  const char* text = "not compressed";
  prop.insert(prop.end(), text, text + 14);
  prop.push_back(0);  // pad to even

  std::vector<std::uint8_t> h;
  putId(h, "FRM8");
  putBe(h, 0, 8);
  putId(h, "DSD ");
  putId(h, "FVER");
  putBe(h, 4, 8);
  putBe(h, 0x01050000, 4);
  putId(h, "PROP");
  putBe(h, prop.size(), 8);
  h.insert(h.end(), prop.begin(), prop.end());
  putId(h, "DSD ");
  putBe(h, 0, 8);
  dsdHeaderBytes_ = static_cast<long>(h.size());
  put(file_, h.data(), h.size(), path_);
}

bool CaptureWriter::append(void* const* channelBuffers, long bytes) {
  if (!error_.empty()) return false;
  if (file_ == nullptr || bytes <= 0) return true;
  const auto n = static_cast<std::size_t>(bytes);
  const auto width = static_cast<std::size_t>(bytesPerSample_);
  interleaved_.resize(n * static_cast<std::size_t>(channels_));
  const std::size_t frames = n / width;
  for (int c = 0; c < channels_; ++c) {
    const auto* src = static_cast<const std::uint8_t*>(channelBuffers[c]);
    std::uint8_t* dst = interleaved_.data() + static_cast<std::size_t>(c) * width;
    for (std::size_t f = 0; f < frames; ++f) {
      std::memcpy(dst, src, width);
      src += width;
      dst += width * static_cast<std::size_t>(channels_);
    }
  }
  if (!put(file_, interleaved_.data(), interleaved_.size(), path_)) return false;
  dataBytes_ += interleaved_.size();
  return true;
}

bool CaptureWriter::close(const CaptureRecord& record) {
  if (!open_) return error_.empty();
  open_ = false;
  // The sizes say what was written, also after a failed write: the file
  // then still reads as far as it goes.
  const std::string failedBefore = error_;
  error_.clear();
  if (file_ != nullptr && !failedBefore.empty()) {
    // Part of the failed write may have reached the disk: cut it off, so the
    // file ends where the sizes say.
    std::fflush(file_);
    const long header = dsd_ ? dsdHeaderBytes_ : kWaveHeaderBytes;
    if (::ftruncate(::fileno(file_), static_cast<off_t>(static_cast<std::uint64_t>(header) + dataBytes_)) != 0) {
      error_ = "cannot write " + path_ + ": " + std::strerror(errno);
    }
  }
  if (file_ == nullptr) {
    // Record only.
  } else if (dsd_) {
    const long headerBytes = dsdHeaderBytes_;
    const std::uint64_t form = static_cast<std::uint64_t>(headerBytes) - 12 + dataBytes_;
    std::vector<std::uint8_t> size;
    putBe(size, form, 8);
    if (std::fseek(file_, kDffFormSize, SEEK_SET) == 0) put(file_, size.data(), 8, path_);
    size.clear();
    putBe(size, dataBytes_, 8);
    if (std::fseek(file_, headerBytes - 8, SEEK_SET) == 0) put(file_, size.data(), 8, path_);
  } else {
    std::vector<std::uint8_t> size;
    putLe(size, kWaveHeaderBytes - 8 + dataBytes_, 4);
    if (std::fseek(file_, kWaveRiffSize, SEEK_SET) == 0) put(file_, size.data(), 4, path_);
    size.clear();
    putLe(size, dataBytes_, 4);
    if (std::fseek(file_, kWaveDataSize, SEEK_SET) == 0) put(file_, size.data(), 4, path_);
  }
  if (file_ != nullptr && std::fclose(file_) != 0 && error_.empty()) {
    error_ = "cannot write " + path_ + ": " + std::strerror(errno);
  }
  file_ = nullptr;

  if (record_ == nullptr) return closedWell(failedBefore);
  // How it ended: a failed write names itself; otherwise the host ended it.
  const std::string failure = !failedBefore.empty() ? failedBefore : error_;
  std::ostringstream json;
  json << "{\n"
       << "  \"end\": \"" << (failure.empty() ? "stopped" : "write failed") << "\",\n"
       << (failure.empty() ? std::string() : "  \"error\": \"" + jsonText(failure) + "\",\n") << "  \"file\": \""
       << (path_.empty() ? std::string() : std::filesystem::path(path_).filename().string()) << "\",\n"
       << "  \"format\": \"" << (dsd_ ? "dsd" : "pcm") << "\",\n"
       << "  \"sampleType\": \"" << record.sampleType << "\",\n"
       << "  \"rate\": " << static_cast<std::uint64_t>(rate_) << ",\n"
       << "  \"channels\": " << channels_ << ",\n"
       << "  \"bufferFrames\": " << record.bufferFrames << ",\n"
       << "  \"clock\": \"" << record.clock << "\",\n"
       << "  \"realtimePriority\": " << (record.realtimePriority ? "true" : "false") << ",\n"
       << "  \"realtimeRoute\": \"" << record.realtimeRoute << "\",\n"
       << (record.volumeDb ? "  \"volumeDb\": " + fixed(*record.volumeDb) + ",\n" : std::string())
       << "  \"dataBytes\": " << dataBytes_ << ",\n"
       << "  \"callbacks\": " << record.callbacks << ",\n"
       << "  \"failedFills\": " << record.failedFills << ",\n"
       << "  \"lateFills\": " << record.lateFills << ",\n"
       << "  \"sourceUnderruns\": " << record.sourceUnderruns << ",\n"
       << "  \"underruns\": " << underruns(record) << ",\n"
       << "  \"longestFillMicroseconds\": " << fixed(record.longestFillMicroseconds) << ",\n"
       << "  \"fillMicrosecondsP999\": " << fixed(record.fillMicrosecondsP999) << "\n"
       << "}\n";
  const std::string text = json.str();
  // The record is written even after the audio failed: it may still fit.
  const std::string audioError = error_;
  error_.clear();
  if (std::fseek(record_, 0, SEEK_SET) == 0) put(record_, text.data(), text.size(), recordPath_);
  if (error_.empty() && ::ftruncate(::fileno(record_), static_cast<off_t>(text.size())) != 0) {
    error_ = "cannot write " + recordPath_ + ": " + std::strerror(errno);
  }
  if (std::fclose(record_) != 0 && error_.empty()) error_ = "cannot write " + recordPath_ + ": " + std::strerror(errno);
  record_ = nullptr;
  if (!audioError.empty()) error_ = audioError;
  return closedWell(failedBefore);
}

// A failure while playing was told then; close() answers for its own writes.
bool CaptureWriter::closedWell(const std::string& failedBefore) {
  const bool wroteAll = error_.empty();
  if (!failedBefore.empty()) error_ = failedBefore;  // the first failure stays the one named
  return wroteAll || !failedBefore.empty();
}

}  // namespace asio
