// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "contract/IAudioBase.h"
#include "convert/DsdToPcm.h"
#include "convert/PcmResampler.h"
#include "framework/WakeWord.h"

struct ConversionHandover;

// A prepared track played at another rate or as PCM: DSD through the
// decimator, or PCM through the resampler. A worker thread pulls the
// wrapped decoder and converts into a ring of float frames; the device
// fill only copies from the ring into integers of the device's width, so it
// never waits for, or allocates in, the conversion.
class ConvertingSource : public IAudioBase {
 public:
  // inner is prepared (stream read, start position not yet run) and keeps
  // its own read thread or RAM store; info is its stream description.
  ConvertingSource(IAudioBase* inner, const audioInfo_t& info, bool dsd, std::uint32_t outRate);
  ~ConvertingSource() override;

  bool ok() const { return ok_; }
  bool isDsd() const { return dsd_; }
  // What a device is opened for: PCM at the new rate.
  const audioInfo_t& outputInfo() const { return outInfo_; }
  // The wrapped decoder's own stream.
  const audioInfo_t& inputInfo() const { return inInfo_; }
  // Makes next (wrapped, its conversion not yet started) continue this
  // track's filters where this track's input ends, so the two convert as one
  // stream. False when they differ in format, or this one's end is already
  // converted and flushed.
  bool joinNext(ConvertingSource& next);
  // Gives the wrapped decoder back, its read thread still running, moved back
  // to the point the device had reached; the wrapper is left empty.
  IAudioBase* releaseInner();
  bool introBlankPending() const { return introBlank_.load() > 0; }
  // The wrapped decoder was just moved: what it gives first may be the
  // silence it plays until its reader gets there, not to be queued far ahead.
  void limitLead();
  // For a wrapped decoder whose read thread already runs.
  void startConversion();
  IAudioBase& innerDecoder() { return *inner_; }
  // A device clock that waits for its source: an empty ring is waited for
  // (bounded) instead of played as a gap.
  void setSourcePaced(bool on) { sourcePaced_.store(on); }

  void setCallback(EventCallback fn, void* user) override;
  bool initialize() override { return true; }
  void cleanUsedRAM() override { inner_->cleanUsedRAM(); }
  bool openFile(const char* path) override { return inner_->openFile(path); }
  bool checkExt(const char* extension) override { return inner_->checkExt(extension); }
  void setAudioInfo(const audioInfo_t&, const audioTagInfo_t&, std::uint64_t, std::uint64_t) override {}
  bool prePlaying() override { return true; }
  int createBufferData(unsigned char** channelBuffers, int bytesPerPlane, int outChannels, int frameOffset,
                       int frameCount, int outBits, bool pcmOutput) override;
  bool createBufferDataUseRAM(unsigned char** channelBuffers, int bytesPerPlane, int outChannels, int frameCount,
                              int outBits, bool pcmOutput) override;
  bool readAudioData() override { return inner_->readAudioData(); }
  bool readAudioDataUseRAM() override { return inner_->readAudioDataUseRAM(); }
  bool loadAudioInfo(const char* path, audioInfo_t& info, std::uint64_t& dataOffset, std::uint64_t& dataSize) override {
    return inner_->loadAudioInfo(path, info, dataOffset, dataSize);
  }
  bool loadAudioTagInfo(const char* path, audioTagInfo_t& tags) override {
    return inner_->loadAudioTagInfo(path, tags);
  }
  ErrorCode getErrorCode() override { return inner_->getErrorCode(); }
  void setRAMMaxSize(std::uint64_t bytes) override { inner_->setRAMMaxSize(bytes); }
  void setExpandToRAM(bool on) override { inner_->setExpandToRAM(on); }
  bool getExpandToRAM() override { return inner_->getExpandToRAM(); }
  int getProgressLoading() override { return inner_->getProgressLoading(); }
  void setStartPos(double fraction) override;
  void seek(std::uint64_t seconds) override;
  void setPause(bool paused) override {
    paused_.store(paused);
    progress_.bump();
  }
  void runThread() override;
  void stopThread() override;
  IThread* getThread() override { return inner_->getThread(); }
  void getAudioInfo(audioInfo_t& info) const override { info = outInfo_; }
  void getAudioTagInfo(audioTagInfo_t& tags) const override { inner_->getAudioTagInfo(tags); }
  void getFilePath(std::string& path) const override { inner_->getFilePath(path); }
  std::uint64_t getCurrentSeconds() const override;
  void getVersionInfo(_tagPluginVersionInfo& info) override { inner_->getVersionInfo(info); }
  void setIntroBlankSize(std::int64_t frames) override { introBlank_.store(frames); }
  int getPluginType() override { return inner_->getPluginType(); }
  bool setMemoryObject(PluginMemObjContainer* container) override { return inner_->setMemoryObject(container); }
  void setTrimEncoderDelay(bool on) override { inner_->setTrimEncoderDelay(on); }
  bool setFrameRange(std::uint64_t first, std::uint64_t end) override { return inner_->setFrameRange(first, end); }
  // What comes out is PCM: no DoP frame is ever left half full.
  int takeDopCarry(std::uint8_t*, int) override { return 0; }
  void setDopCarry(const std::uint8_t*, int) override {}

 private:
  static void innerEvent(std::uint64_t value, State state, void* user, unsigned code, const TrackId* id);
  void onInnerEvent(std::uint64_t value, State state, unsigned code, const TrackId* id);
  void send(std::uint64_t value, State state);
  void work();
  enum class Block { More, End, Wait };
  // One block from the wrapped decoder, converted into converted_; End once
  // its last output is there, Wait when there is nothing to do for now.
  Block convertBlock();
  // A non-RAM read into planes_: input frames of the converter (DSD bytes
  // per channel, or PCM frames), 0 for none yet, -1 at the end.
  int readInput(IAudioBase& from);
  // planes_ through the converter, appended to out.
  void convertInput(std::size_t frames, std::vector<float>& out);
  void makeConverter();
  void resetConverter();
  // At this track's end: completes its share of output from the next
  // track's input and hands the filters over, or flushes them.
  void finishInput();
  enum class Handover { Pending, Taken, None };
  Handover takeHandover();
  bool handoverDue();
  // True while the worker is held to a short lead after a seek.
  bool leadLimited();
  bool planesSilent(std::size_t frames) const;
  void stopConversion();
  bool innerEnded();
  // Frames the fill can take.
  std::size_t available() const;
  // Frames queued since the last seek.
  std::size_t queuedAfterSeek() const;
  // Slots the worker may write.
  std::size_t room() const;
  void discardQueued();
  void waitForFirstBlock();
  // Sleeps until a command, or until the fill leaves fewer than `below`
  // frames queued (0: only a command), or for `limit`.
  void idle(std::uint32_t seen, std::size_t below, std::chrono::nanoseconds limit = std::chrono::hours(24));
  // Copies frames into the ring and publishes them; false when a seek or
  // quit came first.
  bool publish(std::uint32_t generation);
  // On the fill, after it moved its read position.
  void wakeWorkerIfLow();
  int deliver(unsigned char** buffers, int outChannels, int frameOffset, int frameCount, int outBits);

  std::unique_ptr<IAudioBase> inner_;
  audioInfo_t inInfo_;
  audioInfo_t outInfo_;
  bool dsd_;
  bool ok_ = false;
  bool ram_ = false;
  std::size_t channels_;

  std::unique_ptr<convert::DsdToPcm> dsdConverter_;
  std::unique_ptr<convert::PcmResampler> resampler_;
  // Converter input taken and output made since it started clean (worker
  // side, under workLock_): where this track's share of output ends.
  std::uint64_t fedIn_ = 0;
  std::uint64_t madeOut_ = 0;
  std::vector<float> scratch_;

  // A gapless run's filter state: from the previous track, to the next.
  std::shared_ptr<ConversionHandover> incoming_;  // set before the worker starts; then worker/seek under workLock_
  std::mutex joinLock_;
  std::shared_ptr<ConversionHandover> outgoing_;  // guarded by joinLock_
  bool endReached_ = false;                       // guarded by joinLock_

  // Worker side.
  std::vector<std::vector<unsigned char>> planes_;
  std::vector<unsigned char*> planePointers_;
  std::vector<std::uint8_t> interleavedDsd_;
  std::vector<float> pcmIn_;
  std::vector<float> converted_;

  // Single producer (worker), single consumer (fill): frames of channels_ floats.
  std::vector<float> ring_;
  std::size_t ringFrames_ = 0;
  std::atomic<std::uint64_t> written_{0};
  std::atomic<std::uint64_t> read_{0};
  // A seek moves the consumer to discardTo_ when it sees a new generation.
  std::atomic<std::uint64_t> discardTo_{0};
  std::atomic<std::uint32_t> generation_{0};
  std::uint32_t seenGeneration_ = 0;

  std::mutex workLock_;  // held by the worker around one block, by a seek around its reset
  // The worker sleeps on work_: bumped by every command, and by the fill when
  // the frames queued drop below wakeBelow_ (0: the worker waits for no fill).
  WakeWord work_;
  std::atomic<std::size_t> wakeBelow_{0};
  // Bumped by the worker whenever it publishes frames or changes state a
  // waiting fill or control call looks at.
  WakeWord progress_;
  std::thread worker_;
  std::atomic<bool> quit_{false};
  std::atomic<bool> innerFinished_{false};
  std::atomic<bool> inputEnded_{false};
  std::atomic<bool> leadLimited_{false};
  std::atomic<std::chrono::steady_clock::time_point>
      leadLimitedUntil_{};  // the wrapped decoder's end read, the filters not yet emptied
  std::atomic<bool> ramLoaded_{false};
  std::atomic<bool> innerEndSeen_{false};
  std::atomic<bool> endSent_{false};
  std::atomic<bool> paused_{false};
  std::atomic<bool> sourcePaced_{false};
  std::atomic<std::int64_t> introBlank_{0};
  std::atomic<double> baseSeconds_{0.0};
  std::atomic<std::uint64_t> playedFrames_{0};
  std::uint64_t lastSecond_ = ~0ull;

  std::atomic<EventCallback> callback_{nullptr};
  std::atomic<void*> user_{nullptr};
};
