// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "contract/IDecoderHost.h"
#include "framework/PluginMemObjContainer.h"
#include "framework/PriorityMutex.h"
#include "framework/WakeWord.h"
#include "host/PreloadEntry.h"
#include "platform/dynlib/DynamicLibrary.h"

class DecoderHost : public IDecoderHost {
 public:
  static DecoderHost* getInstance();
  static constexpr const char* _pluginDirName = "plugin/";
  static const char* const _dllNames[];

  ~DecoderHost() override;

  void loadDllModules() override;
  void setCallback(EventCallback fn, void* user) override;
  bool prepare(const char* path, const TrackId& id) override;
  bool stop() override;
  bool seek(std::uint64_t seconds) override;
  void cleanUsedRAM() override;
  void getAudioInfo(audioInfo_t& info) const override;
  bool getAudioInfo(const char* path, audioInfo_t& info, audioTagInfo_t& tags, std::uint64_t& dataOffset,
                    std::uint64_t& dataSize) override;
  bool getVersionInfos(std::vector<_tagPluginVersionInfo>& list) override;
  bool createBufferData(unsigned char** channelBuffers, int bytesPerPlane, int outChannels, int frameCount, int outBits,
                        bool pcmOutput) override;
  bool createBufferDataUseRAM(unsigned char** channelBuffers, int bytesPerPlane, int outChannels, int frameCount,
                              int outBits, bool pcmOutput) override;
  bool readAudioData() override;
  bool readAudioDataUseRAM() override;
  ErrorCode getErrorCode() override;
  void setRAMMaxSize(std::uint64_t bytes) override;
  void setExpandToRAM(bool on) override;
  bool getExpandToRAM() override;
  int getProgressLoading() override;
  void setStartPos(double fraction) override;
  void setPause(bool paused) override;
  void runThread() override;
  void stopThread() override;
  IThread* getThread() override;
  void getAudioTagInfo(audioTagInfo_t& tags) const override;
  void getFilePath(std::string& path) const override;
  std::uint64_t getCurrentSeconds() const override;
  void setIntroBlankSize(std::int64_t frames) override;
  bool removePreLoadList(const TrackId& id) override;
  void setDsdOutput(DsdOutput output) override;
  void setBlankDuration(unsigned milliseconds) override;
  void setOutputable(bool outputable) override;
  void resetPreload() override;
  bool skipInvalidCurrent() override;
  void setFillMayWait(bool on) override;
  void noSuccessor() override;
  void setTrimEncoderDelay(bool on) override;
  bool prepareRange(const char* path, const TrackId& id, std::uint64_t first, std::uint64_t end) override;
  bool setConversion(std::uint32_t dsdToPcmRate, std::uint32_t resampleFrom, std::uint32_t resampleTo,
                     bool sourcePaced) override;
  void setFillWaitLimit(unsigned microseconds) override;
  std::uint64_t getUnderruns() const override;

  // The first plug-in from module `after` on that claims the extension of path; its index in `found`.
  IAudioBase* searchPlugin(const char* path, std::size_t after = 0, std::size_t* found = nullptr);
  // The first claimant that reads the stream description, with its
  // callback set; null (and the first claimant's errors sent) when none does.
  IAudioBase* openPlugin(const char* path, audioInfo_t& info, std::uint64_t& dataOffset, std::uint64_t& dataSize);
  void releaseDllModules();
  PluginMemObjContainer* searchFreeMemoryObject();
  static void callbackFunc(std::uint64_t value, State state, void* user, unsigned code, const TrackId* trackId);
  void onCallback(std::uint64_t value, State state, void* user, unsigned code, const TrackId* trackId);
  void invokeErrorCallBack(ErrorCode code);

 private:
  DecoderHost();
  static IAudioBase* getPluginInstance(const platform::DynamicLibrary& module);
  EntryPtr current() const;
  // end 0: the whole file.
  bool prepareTrack(const char* path, const TrackId& id, std::uint64_t first, std::uint64_t end);
  // Takes the tracks a fill has finished out of the list, and deletes what
  // was taken out earlier once no fill can still hold it; on control threads.
  void reapFinished();
  // Deletes entries taken out of the list, in list order, once the fill that
  // may be reading them has ended (waiting for it at most `wait`; later
  // otherwise, at the next reap).
  void retire(std::vector<EntryPtr> removed, std::chrono::milliseconds wait = std::chrono::milliseconds(0));
  // The first listed entry not finished; with listLock held.
  PreloadEntry* frontLocked() const;
  // Marks a fill, so entries are not deleted under it.
  class FillMark;
  void send(State state, const TrackId* id);
  std::int64_t introBlankFor(std::uint32_t sampleRate) const;
  PreloadEntry* awaitPreparedEntry();
  static bool sameStream(const audioInfo_t& info, bool isDSD, const PreloadEntry& next);
  // Wraps a prepared decoder in the session's conversion when its stream
  // needs one; false when it needs one that cannot be set up.
  bool convertIfNeeded(PreloadEntry& entry, bool running);
  // The output rate the current settings give a stream; 0 when it plays as it is.
  std::uint32_t conversionRateFor(const audioInfo_t& info, bool isDSD) const;
  // The entry listed before this one, or the last one when it is not listed.
  EntryPtr predecessor(const PreloadEntry& entry) const;

  std::vector<platform::DynamicLibrary> modules;
  std::vector<platform::DynamicLibrary> retiredModules;
  // Taken by every fill: priority inheritance, so a control thread holding it
  // runs at the device thread's priority until it lets go.
  mutable PriorityMutex listLock;
  std::vector<EntryPtr> entries;
  // Signalled when prepare() adds an entry or stop() empties the list; a
  // waiting fill (fillMayWait) wakes on either.
  std::condition_variable_any entriesChanged;
  std::uint64_t stopCount = 0;    // guarded by listLock
  bool successorRefused = false;  // guarded by listLock; cleared by prepare()
  std::atomic<bool> fillMayWait{false};
  std::atomic<EventCallback> callback{nullptr};
  std::atomic<void*> callbackUser{nullptr};
  int containerCount = 2;
  std::atomic<bool> expandToRAM{false};
  std::atomic<std::uint64_t> ramMaxSize{0};
  std::atomic<DsdOutput> dsdOutput{DsdOutput::Dop};
  std::atomic<std::uint32_t> dsdToPcmRate{0};
  std::atomic<std::uint32_t> resampleFrom{0};
  std::atomic<std::uint32_t> resampleTo{0};
  std::atomic<bool> sourcePaced{false};
  std::atomic<unsigned> blankDuration{500};
  std::atomic<bool> outputable{false};
  std::atomic<bool> currentIsDSD{false};
  std::atomic<bool> trimEncoderDelay{true};
  std::atomic<std::uint64_t> underruns{0};
  // Odd while a fill runs: moved on at its start and its end.
  std::atomic<std::uint64_t> fillEpoch_{0};
  WakeWord fillEnded_;
  // Entries taken out while a fill ran, with that fill's epoch.
  struct Retired {
    std::uint64_t epoch;
    std::vector<EntryPtr> entries;
  };
  std::mutex graveLock;
  std::vector<Retired> graveyard;  // guarded by graveLock
  PluginMemObjContainer containers[2];
};
