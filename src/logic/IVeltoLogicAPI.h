// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "contract/AudioTagInfo.h"
#include "contract/DsdOutput.h"
#include "contract/ErrorCode.h"
#include "contract/PluginVersionInfo.h"
#include "contract/SignalPath.h"
#include "contract/TrackId.h"
#include "logic/CdDriveInfo.h"
#include "logic/IVLCallbackListener.h"
#include "logic/TrackInfo.h"

// The player as its front end (the window, quelda-play) drives it. Every call
// is made from one control thread. Strings are UTF-8; an index is a playlist
// entry's display index; a bool result is success unless said otherwise.
// Start-up order: initialize, setListener, setConfig, then the rest.
//
// Error codes raised here are PlayerErrors (ErrorCode.h); others come from the
// engine unchanged. After OpenPlaylistFailed the message shows
// getCurrentPath().
class IVeltoLogicAPI {
 public:
  virtual ~IVeltoLogicAPI() = default;
  // Loads the engine module; false leaves a player that cannot play.
  virtual bool initialize() = 0;
  virtual bool getVersionInfos(std::vector<_tagPluginVersionInfo>& list) = 0;
  // Fills names (buffers of 32 bytes) with the connected known devices, or with
  // every installed driver when fromDriverList. Returns true when the
  // configured device is missing; while playing or paused that also stops
  // playback and reports PlayerErrors::DeviceGone.
  virtual bool getDeviceList(char** names, int maxCount, int* count, bool fromDriverList) = 0;
  virtual int getDriverNames(char** names, int maxCount) = 0;
  virtual int getKnownDevices(char** names, int maxCount) = 0;
  // On (the default): refuse to play unless the configured device is connected.
  virtual void setDeviceCheck(bool on) = 0;
  virtual bool setListener(std::shared_ptr<IVLCallbackListener> listener) = 0;
  virtual int getPlayState() = 0;  // a PlayState
  virtual bool getPlayStatus(int* state, int* tag) = 0;
  // Makes the list the playlist; format and tags are read in the background.
  virtual bool setPlaylist(std::vector<TrackInfo>& tracks) = 0;
  virtual bool setConfig(const std::string& deviceName, bool expandToRam, DsdOutput dsdOutput, int ramSizeMB) = 0;
  virtual bool openCD(char driveLetter, std::vector<TrackInfo>& out) = 0;
  virtual bool setRepeatMode(int mode) = 0;  // 0 none, 1 playlist, 2 title
  virtual bool setShuffle(bool on) = 0;
  virtual int getCDDrives(std::vector<CdDriveInfo>& out) = 0;
  virtual int getFirstIndex() = 0;
  virtual int getCurrentIndex() = 0;
  virtual int getFollowingIndex() = 0;
  // Playlist edits hand back the whole list as it now is.
  virtual bool removeTracks(std::vector<TrackInfo>& out, const std::vector<int>& indexes) = 0;
  virtual bool moveTracks(std::vector<TrackInfo>& out, const std::vector<int>& indexes, int beforeIndex) = 0;
  // Accepts .wav .aif .aiff .aifc .m4a .dff .dsf .flac .mp3, the general
  // decoder's .aac .mp4 .m4b .opus .ogg .oga .wv .ape .tta .mpc .wma (any case), playlist
  // files (.ppl .m3u .m3u8, inlined) and folders (every playable file under
  // them, see InputExpansion); insertAt < 0 appends. Entries are listed at once
  // from their names; each file is read in the background (see
  // takeParsedTracks), and one that cannot be read is marked, its error shown
  // when playback passes it. Refused playlist lines are reported
  // (PlaylistEntryRefused) and the rest is added.
  virtual bool addFiles(std::vector<TrackInfo>& out, const std::vector<std::string>& paths, int insertAt) = 0;
  virtual std::uint64_t getPlayTime() = 0;
  virtual char getCDDrive() = 0;
  virtual bool isCDDriveLost() = 0;
  // deviceBroadcast: a MediaRemovalBroadcast (logic/MediaRemovalBroadcast.h).
  virtual bool handleMediaRemoval(std::vector<TrackInfo>& out, unsigned event, const void* deviceBroadcast) = 0;
  // restart: start the entry afresh even when it is the paused one.
  virtual bool playIndex(int index, bool restart) = 0;
  virtual bool play(int index) = 0;
  virtual bool stop() = 0;
  virtual bool pause() = 0;
  virtual bool seek(std::uint64_t seconds) = 0;
  virtual bool previous() = 0;
  virtual bool next() = 0;
  // Answers to the listener's reports (see IVLCallbackListener).
  virtual bool continueAfterTrack() = 0;
  virtual void restartAt(const TrackId* id) = 0;
  virtual bool endOfPlaylist() = 0;
  virtual bool preloadNext(const TrackId* after) = 0;
  virtual bool newPlaylist() = 0;
  // .ppl, .m3u or .m3u8; refused lines are reported, the rest loads.
  virtual bool openPlaylist(std::vector<TrackInfo>& out, const char* path) = 0;
  virtual bool isPlaylistSaved() = 0;
  virtual bool savePlaylist(const char* path) = 0;  // .m3u8 or .m3u by extension, else .ppl
  // The device's own words on its last error (a busy card and who holds it,
  // the program that took it), to show beside a device error's message;
  // empty when there are none.
  virtual std::string getDeviceErrorDetail() { return {}; }
  // Device periods played as silence because the source was late, since the engine was made.
  virtual std::uint64_t getUnderruns() { return 0; }
  virtual std::string getFileName(const char* path) = 0;
  virtual bool isSkipped(int index) = 0;
  virtual void clearSkipped() = 0;
  virtual const char* getCurrentPath() = 0;
  // The file's album tag, for remote controllers; empty when it has none or
  // cannot be read. Added last so the slots before it keep their places.
  virtual std::string getAlbum(const char* path) = 0;
  // The device to use when none has been chosen yet: the one USB converter
  // present, else empty.
  virtual std::string getFirstStartDevice() = 0;
  // What reached the device in its last session (see IOutputEngine); false
  // before anything has played.
  virtual bool getSignalPath(signalPath_t& path) = 0;
  // Every tag of the file, read when asked: playlist entries keep only title
  // and artist, so a long list stays small. False when it cannot be read.
  // The stream description too when `format` is given (an entry not read yet has none).
  virtual bool getTags(const char* path, audioTagInfo_t& tags, audioInfo_t* format = nullptr) = 0;
  // Entries whose files were read since the last call (after the listener's
  // onTracksParsed), each with its index now; true when every entry is read.
  virtual bool takeParsedTracks(std::vector<std::pair<int, TrackInfo>>& out) {
    out.clear();
    return true;
  }
  // Every entry, as addFiles hands them back; for a front end told the list
  // changed (onPlaylistChanged).
  virtual bool getPlaylist(std::vector<TrackInfo>& out) {
    out.clear();
    return false;
  }
  // On (the default): MP3 encoder delay and padding are cut; lengths read from
  // now on follow the setting.
  virtual void setTrimEncoderDelay(bool on) = 0;
  // Off (the default): a file at a rate the device refuses is refused.
  virtual void setResampling(bool on) = 0;
  // Whether a device decodes DoP, as the user has said (the front end keeps
  // the answers in its settings and hands them in here).
  virtual void setDopAnswer(const std::string& device, bool takesDop) = 0;
  // The user's answer to onDopQuestion: recorded for the device asked about,
  // then the entry that raised the question starts again.
  virtual bool answerDopQuestion(bool takesDop) = 0;
  // The configured device's own volume control, in dB; false when it has
  // none (then no volume is offered: samples are never scaled).
  virtual bool getVolume(double& db, double& minDb, double& maxDb) = 0;
  virtual bool setVolume(double db) = 0;
  // For remote controllers, which must see what the window set: the device
  // named by setConfig, switched alone (playback is not touched), and the
  // play options as they are now.
  virtual std::string getDevice() { return {}; }
  virtual bool setDevice(const std::string& name) {
    (void)name;
    return false;
  }
  virtual int getRepeatMode() { return 0; }
  virtual bool getShuffle() { return false; }
  // addFiles and getPlaylist without a copy of the whole list, for a remote
  // controller adding one entry at a time to a long list: `count` is the
  // number of entries after the call; a range is `count` entries from
  // `first`, fewer at the end.
  virtual bool addFilesCounted(const std::vector<std::string>& paths, int insertAt, int& count) {
    std::vector<TrackInfo> out;
    const bool added = addFiles(out, paths, insertAt);
    count = static_cast<int>(out.size());
    return added;
  }
  // addFilesCounted at the end for paths the caller found to be plain files
  // (not folders): they are not looked at again here.
  virtual bool appendPlainFiles(const std::vector<std::string>& paths, int& count) {
    return addFilesCounted(paths, -1, count);
  }
  virtual bool getPlaylistRange(int first, int count, std::vector<TrackInfo>& out) {
    std::vector<TrackInfo> all;
    getPlaylist(all);
    out.clear();
    for (int i = first; i >= 0 && i < static_cast<int>(all.size()) && i < first + count; ++i)
      out.push_back(all[static_cast<std::size_t>(i)]);
    return first >= 0 && first <= static_cast<int>(all.size());
  }
  // getTags for a reader of many files in the background (the music
  // library): a file that cannot be read is not reported to the listener,
  // its error code comes back in `error` instead (0 when none was given).
  virtual bool readTagsQuietly(const std::string& path, audioTagInfo_t& tags, audioInfo_t& format,
                               std::uint32_t& error) {
    error = 0;
    return getTags(path.c_str(), tags, &format);
  }
};
