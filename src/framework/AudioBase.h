// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "contract/IAudioBase.h"
#include "contract/IStringConverter.h"
#include "framework/CommonBuffer.h"
#include "framework/PriorityMutex.h"
#include "framework/ProgressHolder.h"
#include "framework/RamExpandBuffer.h"
#include "framework/ThreadAudio.h"
#include "platform/file/File.h"

// Common implementation of a decoder object. A format plug-in supplies
// checkExt, loadAudioInfo, loadAudioTagInfo and the two read bodies, and where
// needed prePlaying, seekProcessing and (DSD) the two delivery operations.
class AudioBase : public IAudioBase {
 public:
  AudioBase();
  ~AudioBase() override;
  AudioBase(const AudioBase&) = delete;
  AudioBase& operator=(const AudioBase&) = delete;

  void setCallback(EventCallback fn, void* user) override;
  bool initialize() override;
  void cleanUsedRAM() override;
  bool openFile(const char* path) override;
  void setAudioInfo(const audioInfo_t& info, const audioTagInfo_t& tags, std::uint64_t dataOffset,
                    std::uint64_t dataSize) override;
  bool prePlaying() override;
  int createBufferData(unsigned char** channelBuffers, int bytesPerPlane, int outChannels, int frameOffset,
                       int frameCount, int outBits, bool pcmOutput) override;
  bool createBufferDataUseRAM(unsigned char** channelBuffers, int bytesPerPlane, int outChannels, int frameCount,
                              int outBits, bool pcmOutput) override;
  ErrorCode getErrorCode() override;
  void setRAMMaxSize(std::uint64_t bytes) override;
  void setExpandToRAM(bool on) override;
  bool getExpandToRAM() override;
  int getProgressLoading() override;
  void setStartPos(double fraction) override;
  void seek(std::uint64_t seconds) override;
  void setPause(bool paused) override;
  void runThread() override;
  void stopThread() override;
  IThread* getThread() override;
  void getAudioInfo(audioInfo_t& info) const override;
  void getAudioTagInfo(audioTagInfo_t& tags) const override;
  void getFilePath(std::string& path) const override;
  std::uint64_t getCurrentSeconds() const override;
  void getVersionInfo(_tagPluginVersionInfo& info) override;
  void setIntroBlankSize(std::int64_t frames) override;
  int getPluginType() override;
  bool setMemoryObject(PluginMemObjContainer* container) override;
  void setTrimEncoderDelay(bool on) override;
  bool setFrameRange(std::uint64_t first, std::uint64_t end) override;
  // PCM sources never leave half a DoP frame.
  int takeDopCarry(std::uint8_t*, int) override { return 0; }
  void setDopCarry(const std::uint8_t*, int) override {}

 protected:
  // True where the data positions are decoded frames times blockAlign, so a
  // frame range maps onto them exactly. Other PCM plug-ins get frame ranges
  // through the output gate below: they decode from their first frame and the
  // gate passes only the range.
  virtual bool framePositions() const { return false; }

  // The output gate. A read body hands its decoded bytes, in decode order from
  // the file's first frame, to putDecoded instead of writing the ring, and takes
  // seeks through takeSeek. False from putDecoded: the wait for ring space was
  // aborted. rangeDone: the gate has passed the last frame of the range.
  bool putDecoded(const std::uint8_t* data, std::uint32_t bytes);
  bool takeSeek(std::uint64_t& newPosition, std::uint64_t alignment);
  bool rangeDone() const { return gated_ && gateAt_ >= rangeEnd_; }
  bool trimEncoderDelay() const { return trimDelay.load(); }
  virtual bool seekProcessing(std::uint64_t& newPosition, std::uint64_t alignment);

  // Helpers for the parsers of the format plug-ins.
  // An extension as the host passes it (".WAV") against a lower-case one.
  static bool extensionIs(const char* extension, const char* wanted);
  // Opens a file to parse; FileOpenFailed or, for an empty file, SeekFailed.
  bool openForParsing(const char* path, platform::File& parsed, std::uint64_t& size);

  // Helpers for the read bodies of the format plug-ins.
  bool beginRead();
  int readState();  // 0 work, 1 idle pass (slept 10 ms), 2 stop
  void setReadingSuspended(bool suspended);
  // The queue's end is reached: marks it and idles, unless a seek is pending.
  void endOfData();
  // Writes what was read unless a seek came since: false then, nothing written.
  bool writeUnlessSeeking(const std::uint8_t* data, std::uint32_t n);
  void fillSilence(unsigned char** channelBuffers, int outChannels, int frameOffset, int frameCount, int outBits);
  void reportError(ErrorCode code);
  // The data ended `bytes` (of the delivered stream) before the length the
  // header gives: ReadFailed, with the milliseconds missing as the value.
  void reportMissingData(std::uint64_t bytes);
  // A damaged stretch the decoder played on from, `frames` of it replaced by
  // silence: DecodeFailed with those milliseconds (0 when none was replaced).
  void reportReplacedData(std::uint64_t frames);
  void sendEvent(std::uint64_t value, State state, unsigned code = 0);
  void reportRamLoad(std::uint64_t loadedBytes, bool completed);
  bool isPaused();
  // A pause set before a load starts is the player's way to cancel it.
  bool cancelledBeforeLoad();
  // The end of the streamed data: TrackFinished once, then -1 on every call.
  int finishTrack();
  std::uint64_t dataPositionFor(double fraction, std::uint64_t alignment) const;

  // The expand-to-RAM body, one for every format: reserves the store, appends
  // what the reader hands over and reports progress, completion, a stop and
  // errors. A reader supplies what differs between formats.
  struct RamPlan {
    std::uint64_t start = 0;        // data position the store begins at
    std::uint64_t reserve = 0;      // bytes the store reserves
    std::uint64_t total = 0;        // progress units of the whole load
    std::uint64_t sampleBytes = 0;  // store bytes per sample, for its seconds
  };
  struct RamPiece {
    // Last: the planned end is reached. Ended: the data ran out early; the
    // load is complete as it is. Failed: the reader reported the error.
    enum class Step { More, Last, Ended, Failed };
    const std::uint8_t* data;  // bytes to append, valid until the next call
    std::size_t bytes;
    std::uint64_t units;  // progress units taken; they count at the rate the events report seconds in
    Step step;
    static RamPiece none(Step step) { return {nullptr, 0, 0, step}; }
  };
  class RamReader {
   public:
    virtual ~RamReader() = default;
    // Before the store is reserved. False once the reader reported the error.
    virtual bool plan(RamPlan& plan) = 0;
    // After: positions the source. False once the reader reported the error.
    virtual bool begin(const RamPlan& plan) = 0;
    // The next piece; `left` is what remains of plan.total.
    virtual RamPiece next(std::uint64_t left) = 0;
  };
  bool loadToRam(RamReader& reader);
  // After a load: feeds the queue from the store until the end or a stop, as
  // a streaming body feeds it from the file, carrying out seeks. `announce`
  // sends RamLoadCompleted once the queue is primed.
  void playFromStore(std::uint64_t storeStart, std::uint64_t frameBytes, bool announce, std::uint64_t loaded);

  // The streaming body of a file whose audio data turn into ring bytes chunk by
  // chunk, and the expand-to-RAM body of the same; both call readChunk.
  bool streamFileData(std::uint64_t alignment);
  bool loadFileDataToRam(std::uint64_t startAlignment);
  // Reads n file bytes at the current position and leaves the converted bytes
  // in dest; returns how many (fewer than n only at a short read). The base
  // copies the bytes unchanged.
  virtual std::size_t readChunk(std::uint8_t* dest, std::size_t n);

  // Identity, set by the plug-in's constructor.
  std::uint8_t errorSource = 0;
  int pluginType = 0;
  _tagPluginVersionInfo versionInfo{};
  void setIdentity(std::uint8_t source, int type, const char* name, const char* extensions);

  // Buffer set of the host, while attached.
  CommonBuffer* ring = nullptr;
  std::uint8_t* workBuffer = nullptr;
  std::uint8_t* rawBuffer = nullptr;
  PluginMemObjContainer* memoryObject = nullptr;

  bool endReported = false;
  std::atomic<bool> trimDelay{true};
  std::mutex suspendLock;
  bool readingSuspended = false;
  std::mutex seekLock;
  // Read by the fill without the lock: the read thread holds seekLock through
  // a seek's file work.
  std::atomic<bool> seekRequested{false};
  double seekFraction = 0.0;

  std::string filePath;
  platform::File file;
  std::uint64_t fileSize = 0;
  std::uint64_t dataOffset = 0;
  std::uint64_t dataSize = 0;  // with a frame range: where the range ends
  std::uint64_t rangeStartBytes = 0;
  std::unique_ptr<ThreadAudio> thread;
  std::atomic<std::uint64_t> startOffsetBytes{0};
  ProgressHolder loadProgress;
  std::atomic<bool> expandToRAM{false};
  RamExpandBuffer ramStore;
  std::uint64_t ramMaxSize = RamExpandBuffer::kDefaultCeiling;
  PriorityMutex pauseLock;  // taken by the fill
  bool paused = false;
  std::atomic<double> startFraction{0.0};
  audioInfo_t info{};
  audioTagInfo_t tags;
  // Set from the control thread while the audio thread may be sending.
  std::atomic<EventCallback> callback{nullptr};
  std::atomic<void*> callbackUser{nullptr};
  std::atomic<std::uint64_t> lastSeconds{0};
  bool lastSecondsValid = false;
  IStringConverter* textConverter = nullptr;
  std::atomic<std::int64_t> introBlank{0};
  PriorityMutex playedLock;  // taken by the fill
  std::uint64_t playedBytes = 0;
  std::mutex stopLock;
  bool stopRequested = false;
  std::condition_variable stopSignal;  // wakes an idle read body at once

  // PlayTime, once per new second.
  void reportPosition(std::uint64_t seconds);
  // Counts delivered ring bytes and reports the position they reach.
  void reportPlayed(std::uint64_t bytes, std::uint64_t bytesPerSecond);
  std::uint8_t* scratch(std::size_t bytes);

 private:
  void applyFrameRange();
  // Bytes the streamed delivery may still hand out before the range ends.
  std::uint64_t bytesLeftInRange();

  bool hasRange_ = false;
  bool gated_ = false;  // the range goes through the output gate
  // Read thread: the decoded frame the next bytes hold, the first one passed.
  std::uint64_t gateAt_ = 0;
  std::uint64_t gateFrom_ = 0;
  bool gateFresh_ = true;
  // Where the next start or seek of a gated range begins, in file frames.
  std::atomic<std::uint64_t> gateTarget_{0};
  // Of bytes decoded at gateAt_, the part inside the range; advances gateAt_.
  void gate(std::size_t bytes, std::size_t& from, std::size_t& count);
  std::uint64_t rangeFirst_ = 0;
  std::uint64_t rangeEnd_ = 0;
  std::uint64_t fullDataSize_ = 0;
  audioInfo_t fullInfo_{};

  int deliverIntroBlank(unsigned char** channelBuffers, int outChannels, int frameOffset, int frameCount, int outBits,
                        bool& allSilent);

  // Delivery scratch, reused from call to call: it grows to the largest block
  // once, so a steady device block size allocates nothing on the audio thread.
  std::vector<std::uint8_t> scratch_;
};
