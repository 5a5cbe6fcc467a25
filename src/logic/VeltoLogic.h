// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "contract/IOutputEngine.h"
#include "logic/BackgroundParser.h"
#include "logic/CueEntries.h"
#include "logic/DeviceDiscovery.h"
#include "logic/IVeltoLogicAPI.h"
#include "logic/OutputEngineDLLWrapper.h"
#include "logic/PlayListManager.h"
#include "logic/TrackToAdd.h"

// The player's controller: drives the output engine and the playlist for its
// front end and reports back through the listener.
//
// Threads: every IVeltoLogicAPI call comes from one control thread, and only
// that thread calls engine commands. Engine events arrive on the engine's
// threads; they touch plain atomics and, for a gapless change or a restart,
// the playlist, which a lock keeps whole. No lock is held while calling the
// engine or the listener.
class VeltoLogic : public IVeltoLogicAPI {
 public:
  struct Environment {
    std::string engineModule = "OutputEngine.so";  // relative: the program's folder
    std::string systemRoot = "/";                  // where proc/ and sys/ are read
    std::string devicesIni;                        // empty: devices.ini in the user config folder
    std::vector<std::string> driverFiles;          // empty: drivers.ini of the config folders
  };

  VeltoLogic();
  explicit VeltoLogic(Environment environment);
  // Deletes the engine, then frees its module.
  ~VeltoLogic() override;
  VeltoLogic(const VeltoLogic&) = delete;
  VeltoLogic& operator=(const VeltoLogic&) = delete;

  bool initialize() override;
  bool getVersionInfos(std::vector<_tagPluginVersionInfo>& list) override;
  bool getDeviceList(char** names, int maxCount, int* count, bool fromDriverList) override;
  int getDriverNames(char** names, int maxCount) override;
  int getKnownDevices(char** names, int maxCount) override;
  void setDeviceCheck(bool on) override;
  bool setListener(std::shared_ptr<IVLCallbackListener> listener) override;
  int getPlayState() override;
  bool getPlayStatus(int* state, int* tag) override;
  bool setPlaylist(std::vector<TrackInfo>& tracks) override;
  bool setConfig(const std::string& deviceName, bool expandToRam, DsdOutput dsdOutput, int ramSizeMB) override;
  bool openCD(char driveLetter, std::vector<TrackInfo>& out) override;
  bool setRepeatMode(int mode) override;
  bool setShuffle(bool on) override;
  int getCDDrives(std::vector<CdDriveInfo>& out) override;
  int getFirstIndex() override;
  int getCurrentIndex() override;
  int getFollowingIndex() override;
  bool removeTracks(std::vector<TrackInfo>& out, const std::vector<int>& indexes) override;
  bool moveTracks(std::vector<TrackInfo>& out, const std::vector<int>& indexes, int beforeIndex) override;
  bool addFiles(std::vector<TrackInfo>& out, const std::vector<std::string>& paths, int insertAt) override;
  std::uint64_t getPlayTime() override;
  char getCDDrive() override;
  bool isCDDriveLost() override;
  bool handleMediaRemoval(std::vector<TrackInfo>& out, unsigned event, const void* deviceBroadcast) override;
  void setDopAnswer(const std::string& device, bool takesDop) override;
  bool answerDopQuestion(bool takesDop) override;
  bool getVolume(double& db, double& minDb, double& maxDb) override;
  bool setVolume(double db) override;
  std::string getDevice() override;
  bool setDevice(const std::string& name) override;
  int getRepeatMode() override;
  bool getShuffle() override;
  bool playIndex(int index, bool restart) override;
  bool play(int index) override;
  bool stop() override;
  bool pause() override;
  bool seek(std::uint64_t seconds) override;
  bool previous() override;
  bool next() override;
  bool continueAfterTrack() override;
  void restartAt(const TrackId* id) override;
  bool endOfPlaylist() override;
  bool preloadNext(const TrackId* after) override;
  bool newPlaylist() override;
  bool openPlaylist(std::vector<TrackInfo>& out, const char* path) override;
  bool isPlaylistSaved() override;
  bool savePlaylist(const char* path) override;
  std::string getFileName(const char* path) override;
  bool isSkipped(int index) override;
  void clearSkipped() override;
  const char* getCurrentPath() override;
  std::string getDeviceErrorDetail() override;
  std::uint64_t getUnderruns() override;
  std::string getAlbum(const char* path) override;
  std::string getFirstStartDevice() override;
  bool getSignalPath(signalPath_t& path) override;
  bool getTags(const char* path, audioTagInfo_t& tags, audioInfo_t* format = nullptr) override;
  bool readTagsQuietly(const std::string& path, audioTagInfo_t& tags, audioInfo_t& format,
                       std::uint32_t& error) override;
  bool takeParsedTracks(std::vector<std::pair<int, TrackInfo>>& out) override;
  bool getPlaylist(std::vector<TrackInfo>& out) override;
  void setTrimEncoderDelay(bool on) override;
  void setResampling(bool on) override;

  // True when the configured device is among the connected known devices.
  virtual bool isDeviceConnected();
  // addFiles without the copy of the whole list handed back, for a front end
  // that keeps none; `count` is the number of entries after it.
  bool addFilesCounted(const std::vector<std::string>& paths, int insertAt, int& count) override;
  bool appendPlainFiles(const std::vector<std::string>& paths, int& count) override;
  bool getPlaylistRange(int first, int count, std::vector<TrackInfo>& out) override;
  // The entry's path, or its title when it has none (a CD track); empty for
  // no entry.
  std::string entryName(int index);
  int entryCount();

 private:
  static void engineCallback(std::uint64_t value, State state, void* user, unsigned code, const TrackId* id);
  void onEngineEvent(std::uint64_t value, State state, unsigned code, const TrackId* id);

  template <class F>
  auto withList(F&& f) {
    std::lock_guard<std::mutex> guard(playlistLock_);
    return f(playlist_);
  }
  std::shared_ptr<IVLCallbackListener> listener();
  void reportState();
  void reportState(int state, int index);
  void reportError(std::uint32_t code);
  void reportErrors(const std::vector<std::pair<std::uint32_t, std::string>>& errors);

  bool applyOutputSettings();
  bool stopPlayback();  // stop without the report
  bool playFile(int index);
  bool playCdTrack(int index);
  bool startAt(int index);
  // What the user said of the device's DoP decoding; empty when not asked yet.
  std::optional<bool> dopAnswer(const std::string& device);
  // Shows the failures recorded while preloading for the entries passed on
  // the way from `start` to `target`; the caller holds the playlist lock.
  // The held-back errors passed on the way, each with its entry's path.
  std::vector<std::pair<std::uint32_t, std::string>> pendingErrorWalk(PlayListManager& list, int start, int target);
  bool readTrackInfo(TrackInfo& track, bool formatOnly);
  bool insertFiles(const std::vector<std::string>& paths, int insertAt, std::vector<TrackInfo>* out,
                   bool plainFiles = false);
  // Reads one unread entry's file (the background worker's step); false when
  // every entry has been read.
  bool parseNextEntry();
  // Reads the entry's file now unless it has been read.
  void parseNow(int index);
  void parseEntry(const TrackId& id, const std::string& path, int hint, std::uint64_t firstFrame,
                  std::uint64_t endFrame);
  void announceParsed();
  // Reads formats and tags through the engine, for the cue sheet reader.
  cue::AudioProbe audioProbe();
  // One entry, or the tracks it stands for when it is (or holds) a cue
  // sheet; why a track was left out goes to problems.
  void expandCueSheet(TrackToAdd&& entry, std::vector<TrackToAdd>& out, std::vector<std::string>& problems);
  // Puts the tracks of the FLAC file's embedded cue sheet in place of its
  // entry; true when it did. In the background an entry that is current or
  // prepared to follow stays whole.
  bool expandEmbeddedSheet(const TrackId& id, const std::string& path, int hint, bool background);
  // The same on the control thread, for an entry about to be prepared.
  void expandSheetNow(int index);
  // Prepares entry `index` as it is (a whole file or a frame range) and
  // leaves its path in currentPath_ and its id in `id`.
  int prepareEntry(int index, TrackId& id);
  std::string devicesIniPath() const;
  DeviceDiscovery discovery() const;

  Environment environment_;
  std::mutex listenerLock_;
  std::shared_ptr<IVLCallbackListener> listener_;
  const std::uint32_t listenerTag_ = 0;
  std::atomic<DsdOutput> dsdOutput_{DsdOutput::Dop};
  std::atomic<bool> resample_{false};
  std::atomic<bool> expandToRam_{false};
  bool trimEncoderDelay_ = true;
  std::string deviceName_ = "ASIO4ALL v2";
  std::atomic<bool> cdMode_{false};
  IOutputEngine* engine_ = nullptr;
  OutputEngineDLLWrapper dll_;
  std::mutex playlistLock_;
  PlayListManager playlist_;
  int ramSizeMB_ = 0;
  std::atomic<std::uint64_t> resumePosition_{0};
  std::atomic<std::uint64_t> playTime_{0};
  std::string currentPath_;
  bool restartRequested_ = false;
  std::atomic<bool> preloading_{false};
  std::atomic<std::uint32_t> deferredErrorCode_{0};
  // The file whose header this thread is reading: an error raised meanwhile
  // is about it, not about the entry playing.
  static thread_local const std::string* readingPath_;
  bool deviceCheck_ = true;
  // The chosen device that was found missing last, for the error's detail.
  std::mutex missingDeviceLock_;
  std::string missingDevice_;
  void reportDeviceMissing(std::uint32_t code);
  // The entry after which the engine last ran out of prepared tracks; guarded by playlistLock_.
  std::optional<TrackId> ranDryAfter_;
  // The successor prepared last (after which entry, which entry) and not yet
  // started; a second request for the same pair is already answered. Guarded by playlistLock_.
  std::optional<std::pair<TrackId, TrackId>> preparedSuccessor_;
  std::atomic<bool> parsedAnnounced_{false};
  // Held by the control thread while it goes from an entry's index to preparing
  // it; the background replaces entries (shifting indexes) only when it is free.
  std::recursive_mutex preparingLock_;
  std::mutex dopLock_;
  std::map<std::string, bool> dopAnswers_;  // device -> takes DoP; guarded by dopLock_
  int dopQuestionIndex_ = -1;               // the entry waiting for the answer; guarded by dopLock_
  std::string dopQuestionDevice_;
  // Set while this thread reads a file's format: its errors belong to that read.
  static thread_local std::uint32_t* parseError_;
  // Last member: its thread ends before anything it uses goes.
  BackgroundParser parser_{[this] { return parseNextEntry(); }, [this] { announceParsed(); }};
};
