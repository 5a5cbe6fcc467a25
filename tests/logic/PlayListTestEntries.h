// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "logic/PlayListManager.h"

namespace logictest {

// Entry i has title "T<i>" and an id that names it, so an entry can be
// followed through edits.
inline TrackId idOf(int n) {
  TrackId id{};
  id.bytes[0] = static_cast<unsigned char>(n);
  id.bytes[1] = 0xA5;
  return id;
}

inline std::vector<TrackInfo> entries(int count) {
  std::vector<TrackInfo> out;
  for (int i = 0; i < count; ++i) {
    TrackInfo t;
    t.id = idOf(i);
    t.path = "/music/" + std::to_string(i) + ".wav";
    t.title = "T" + std::to_string(i);
    out.push_back(t);
  }
  return out;
}

// Titles in display order, e.g. "T1 T2 T0".
inline std::string titles(PlayListManager& list) {
  std::string out;
  for (int i = 0; i < list.getCount(); ++i) out += (i > 0 ? " " : "") + list.getTrackInfo(i)->title;
  return out;
}

inline std::string currentTitle(PlayListManager& list) {
  const auto t = list.getTrackInfo(list.getCurrentIndex());
  return t ? t->title : "-";
}

}  // namespace logictest
