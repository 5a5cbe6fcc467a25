// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

#include "contract/TrackId.h"

// What the player logic reports to its front end. Calls come from whichever
// thread the logic runs on at that moment (the control thread, or an engine
// thread for playback events), so an implementation only records or posts the
// call and returns at once; it never calls back into the logic from inside.
//
// The front end answers some of them on its control thread:
//   onTrackFinished  -> continueAfterTrack()
//   onPlaylistEnd    -> endOfPlaylist()
//   onRestartAt(id)  -> restartAt(id)      (copy *id before posting)
//   onPreloadRequest(id) -> preloadNext(id) (copy *id when not null)
//   onRamLoadStopped -> stop()
//   onError, device gone (bits 8..23 0x0803) -> stop()
//   onDopQuestion(device) -> answerDopQuestion(takesDop)
class IVLCallbackListener {
 public:
  virtual ~IVLCallbackListener() = default;
  // state: 1 playing, 2 stopped, 3 paused, 4 playing a track that has just
  // (re)started; index: the current entry or -1.
  virtual void onPlayStateChanged(int state, int index) = 0;
  virtual void onPlayTime(std::uint64_t seconds, std::uint32_t tag) = 0;
  virtual void onTrackFinished(std::uint32_t tag) = 0;
  virtual void onRamLoadProgress(std::uint64_t seconds, std::uint32_t tag) = 0;
  virtual void onRamLoadCompleted(std::uint32_t tag) = 0;
  virtual void onRamLoadStopped(std::uint32_t code) = 0;
  // An error code to show; the message is chosen by bits 8..23.
  virtual void onError(std::uint32_t code) = 0;
  // The same with the file the error concerns (empty when none), taken when
  // it happened: by the time a posted report is shown the logic's current
  // path has often moved on to a later entry. Passes only the code unless
  // overridden.
  virtual void onErrorAt(std::uint32_t code, const std::string& path) {
    (void)path;
    onError(code);
  }
  // A file that ended before the length its header gives: the error with
  // the milliseconds of audio missing. Passes on as onErrorAt unless overridden.
  virtual void onDataMissing(std::uint32_t code, const std::string& path, std::uint64_t milliseconds) {
    (void)milliseconds;
    onErrorAt(code, path);
  }
  virtual void onPlaylistEnd() = 0;
  virtual void onRestartAt(const TrackId* id) = 0;
  virtual void onPreloadRequest(const TrackId* id) = 0;  // id may be null
  // Files of playlist entries have been read in the background: answered
  // with takeParsedTracks(). Not repeated until that call.
  virtual void onTracksParsed() {}
  // Entries were replaced in the background (a FLAC file by the tracks of its
  // embedded cue sheet): indexes after the first changed one have moved, and
  // the list is to be read again.
  virtual void onPlaylistChanged() {}
  // DSD is about to go out as DoP on a device nobody has said decodes it;
  // nothing was played. The front end asks the user.
  virtual void onDopQuestion(const std::string& device) { (void)device; }
};
