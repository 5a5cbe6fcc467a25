// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Event kinds carried by EventCallback. The values cross module boundaries.
enum State : int {
  PlayTime = 0,
  TrackFinished = 1,
  RamLoadProgress = 2,
  RamLoadCompleted = 3,
  Error = 4,
  RamLoadStopped = 5,
  PreloadRequest = 6,
  NextTrackStarted = 7,
  NoMoreTracks = 8,
  RestartRequired = 9,
};
