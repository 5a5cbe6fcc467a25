// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One track of an audio CD (a real drive or a disc image), made playable
// through the output device.
//
// How the engine drives it:
//   prepare:  auto cd = std::make_shared<ProcessCD>();
//             cd->initialize(); cd->openDrive(letter); cd->selectTrack(track);
//             cd->setCallback(forwarder, engine);
//   play:     cd->setExpandToRAM(on); cd->setRAMMaxSize(bytes); cd->resetBuffer();
//             cd->setStartPos(startSeconds / cd->getTrackSeconds(track));
//             direct:        cd->setIntroBlankSize(0); cd->runThread(); start the device;
//             Expand to RAM: cd->runThread(); start the device on RamLoadCompleted
//                            (resume after a pause: cd->setPause(false) instead).
//   device:   on every buffer switch hand over zero-filled planes, one per channel:
//             getExpandToRAM() ? createBufferDataUseRAM(...) : createBufferData(...);
//             a false from the RAM fill means the track is over (send TrackFinished).
//   stop:     cd->stopThread(); drop the object (the destructor stops the reader
//             first, then frees the buffers and closes the drive).
// seek() and setPause() may come from the player's thread while the device runs.
// The three threads (player, reader, device) meet only through the locks and
// atomics below; commands themselves must not be called concurrently.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "contract/ErrorCode.h"
#include "contract/EventCallback.h"
#include "engine/cd/ThreadReadCD.h"
#include "framework/CommonBuffer.h"
#include "framework/RamExpandBuffer.h"
#include "platform/cdrom/CdDrive.h"
#include "platform/cdrom/FullToc.h"

class ProcessCD {
 public:
  static constexpr std::uint32_t kBlockBufferBytes = 508'032;  // 216 sectors, 2.88 s
  static constexpr std::uint32_t kReadBytes = 63'504;          // 27 sectors per disc read
  static constexpr std::uint64_t kBytesPerSecond = 176'400;
  static constexpr std::uint64_t kSeekSilenceFrames = 8'820;  // 200 ms after a seek

  ProcessCD();
  virtual ~ProcessCD();
  ProcessCD(const ProcessCD&) = delete;
  ProcessCD& operator=(const ProcessCD&) = delete;

  virtual void setCallback(EventCallback callback, void* user);
  virtual bool initialize();
  virtual bool openDrive(char driveLetter);
  // Plays from this drive under this letter instead of a listed one: a disc
  // image whose sectors fail where a test chooses.
  bool useDrive(std::unique_ptr<cdrom::CdDrive> drive, char letter);
  virtual bool selectTrack(unsigned track);
  virtual bool getSessionTracks(int* firstTrack, int* lastTrack, unsigned session);
  virtual bool getTrackRange(unsigned track, int* startLba, int* endLba);
  virtual bool exportTrackToWave(int track, const char* fileName);
  virtual int getTrackCount();
  virtual int getDiscSeconds();
  virtual double getTrackSeconds(int track);
  virtual void cleanUsedRAM();
  virtual bool createBufferData(unsigned char** planes, int bytesPerPlane, int channels, int frames, int bits,
                                bool pcm);
  virtual bool createBufferDataUseRAM(unsigned char** planes, int bytesPerPlane, int channels, int frames, int bits,
                                      bool pcm);
  virtual bool readStream();
  virtual bool readToRAM();
  virtual void seek(std::uint64_t seconds);
  virtual bool computeStart(unsigned track, double fraction, int* startLba, int* endLba, int* offsetSectors);
  virtual bool applyPendingSeek(int* startLba, int* endLba, int* offsetSectors);
  virtual int waitHold();
  virtual void setHold(bool hold);
  virtual int takeMemoryError();
  virtual void setRAMMaxSize(std::uint64_t bytes);
  virtual void setExpandToRAM(bool on);
  virtual bool getExpandToRAM();
  virtual int getProgressLoading();
  virtual std::uint64_t getCurrentSeconds();
  virtual void setStartPos(double fraction);
  virtual void setPause(bool paused);
  virtual void resetBuffer();
  virtual void runThread();
  virtual void stopThread();
  virtual ThreadReadCD* getThread();
  virtual void setIntroBlankSize(std::uint64_t frames);

  // The letter openDrive actually opened ('C' before that).
  char driveLetter() const { return driveLetter_; }
  // Why the last openDrive failed, when it knows (a disc image refused); empty otherwise.
  const std::string& openError() const { return openError_; }
  // True from seek() until the reader (direct mode) or the next fill (RAM) has taken the seek up.
  bool isSeekPending();
  // Sectors that could not be read even after the retries and went out as
  // silence, since the drive was opened.
  std::uint64_t readErrors() const { return readErrors_.load(); }
  // The last of them, as a sector of its track (75 a second); -1 before any.
  int lastUnreadableSector() const { return lastUnreadable_.load(); }

  // A failing read is retried a few times as a whole, then sector by
  // sector, each sector for a bounded number of tries and time; what stays
  // unreadable is silence.
  static constexpr int kReadAttempts = 3;
  static constexpr int kSectorAttempts = 4;
  static constexpr int kSectorMilliseconds = 1000;
  // Unreadable sectors in a row (one second) that end the track.
  static constexpr int kUnreadableRunLimit = 75;

 private:
  bool readToc();
  // Raw sectors of the selected track from its read offset on, damaged ones
  // as silence; bytes read, 0 at the end, on a stop, or when the disc cannot be read.
  std::uint32_t readSectors(std::uint8_t* dest, std::uint32_t bytes);
  bool readSectorPatiently(int lba, std::uint8_t* dest, int attempts);
  bool finishOpen();
  void sendEvent(std::uint64_t value, State state, unsigned code = 0);
  void sendError(ErrorCode code);
  void reportPosition(std::uint64_t seconds);
  // Consumes intro silence; returns the frames it covered, sets allSilent when that was the whole block.
  int deliverIntroSilence(unsigned char** planes, int channels, int frames, int bytesOut, bool& allSilent);
  void moveRamReadPosition(double trackFraction);
  bool stopRequested();

  // Disc side.
  char driveLetter_ = 'C';
  std::string openError_;
  std::unique_ptr<cdrom::CdDrive> drive_;
  cdrom::FullToc toc_;
  int trackStart_ = 0;
  int trackEnd_ = 0;
  int readOffset_ = 0;
  int trackLength_ = 0;
  int selectedTrack_ = 0;
  std::uint64_t trackSize_ = 0;
  std::atomic<std::uint64_t> readErrors_{0};
  std::atomic<int> lastUnreadable_{-1};
  int unreadableRun_ = 0;  // reader thread only

  // Playback side.
  std::unique_ptr<ThreadReadCD> thread_;
  CommonBuffer buffer_;
  std::atomic<std::uint64_t> playedBytes_{0};
  std::atomic<std::uint64_t> playedBase_{0};
  std::mutex progressLock_;
  int progress_ = 0;
  std::atomic<bool> expandToRAM_{false};
  std::uint64_t ramMaxSize_ = RamExpandBuffer::kDefaultCeiling;
  RamExpandBuffer ramStore_;
  std::atomic<int> memoryError_{0};
  std::atomic<bool> paused_{false};
  std::atomic<double> startFraction_{0.0};
  std::mutex seekLock_;
  bool seekPending_ = false;
  double seekFraction_ = 0.0;
  std::mutex holdLock_;
  bool hold_ = false;
  EventCallback callback_ = nullptr;
  void* user_ = nullptr;
  std::atomic<std::uint64_t> lastSeconds_{0};
  std::atomic<std::uint64_t> introSilence_{0};
  bool endReported_ = false;
};
