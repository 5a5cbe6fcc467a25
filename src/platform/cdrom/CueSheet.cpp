// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/cdrom/CueSheet.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "platform/cdrom/CdAddress.h"

namespace cdrom {
namespace {

// Bits of the control nibble placed in each TOC descriptor; FLAGS sets the others, a non-AUDIO
// mode sets kControlData.
constexpr std::uint8_t kControlPreEmphasis = 0x01;
constexpr std::uint8_t kControlCopy = 0x02;
constexpr std::uint8_t kControlData = 0x04;
constexpr std::uint8_t kControlFourChannel = 0x08;

// The cast to unsigned char keeps toupper defined for bytes above 0x7F.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Splits a line into words; a double-quoted word may hold spaces.
std::vector<std::string> words(std::string_view line) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i >= line.size()) break;
    std::string word;
    // A quoted word runs to the next quote or the line's end; `i = end + 1` steps over the closing
    // quote, so `"a b"c` yields "a b" and "c".
    if (line[i] == '"') {
      const std::size_t close = line.find('"', i + 1);
      const std::size_t end = close == std::string_view::npos ? line.size() : close;
      word.assign(line.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) word += line[i++];
    }
    out.push_back(std::move(word));
  }
  return out;
}

// At most three digits, so `v` stays at or below 999; signs, blanks and an empty field are
// refused, and "07" reads as 7.
bool number(const std::string& text, int low, int high, int& value) {
  if (text.empty() || text.size() > 3) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < low || v > high) return false;
  value = v;
  return true;
}

// mm:ss:ff in sectors.
bool msfSectors(const std::string& text, int& sectors) {
  // Both colons must be present; "03:20:15" gives 3*4500 + 20*75 + 15 = 15015 sectors, counted
  // from the file's start with no lead-in.
  const std::size_t a = text.find(':');
  const std::size_t b = a == std::string::npos ? std::string::npos : text.find(':', a + 1);
  if (b == std::string::npos) return false;
  int m = 0, s = 0, f = 0;
  if (!number(text.substr(0, a), 0, 999, m) || !number(text.substr(a + 1, b - a - 1), 0, 59, s) ||
      !number(text.substr(b + 1), 0, 74, f)) {
    return false;
  }
  sectors = m * 4500 + s * 75 + f;
  return true;
}

// Words from `from` on, one space between; an unquoted title may be several.
std::string joined(const std::vector<std::string>& w, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < w.size(); ++i) {
    if (i > from) out += ' ';
    out += w[i];
  }
  return out;
}

// Returns nullopt so each refusal is a single `return fail(...)`.
std::optional<CueSheet> fail(std::string* error, int lineNo, const std::string& why) {
  if (error != nullptr) *error = "line " + std::to_string(lineNo) + ": " + why;
  return std::nullopt;
}

}  // namespace

std::optional<CueSheet> readCueSheet(std::string_view text, std::string* error) {
  CueSheet sheet;
  int session = 1;
  int lineNo = 0;
  int index0File = -1;  // the FILE the current track's INDEX 00 was given in
  std::size_t pos = 0;
  // A UTF-8 byte order mark at the very start is skipped.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
  while (pos < text.size()) {
    // Lines end at '\n'; a '\r' before it is whitespace to words(), so CRLF sheets parse too.
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    const std::vector<std::string> w = words(line);
    if (w.empty()) continue;
    const std::string keyword = upper(w[0]);
    // Taken before this line is handled, so a TRACK line sees the previous track here.
    CueTrack* track = sheet.tracks.empty() ? nullptr : &sheet.tracks.back();
    if (keyword == "FILE") {
      if (w.size() < 3 || w[1].empty()) return fail(error, lineNo, "FILE needs a name and a type");
      sheet.files.push_back({w[1], upper(w.back()), lineNo});
      if (sheet.files.size() == 1) sheet.file = w[1];
    } else if (keyword == "TRACK") {
      if (sheet.files.empty()) return fail(error, lineNo, "TRACK before FILE");
      // The previous track must have received INDEX 01 before another TRACK may start.
      if (track != nullptr && track->index1 < 0) return fail(error, lineNo, "track without INDEX 01");
      CueTrack next;
      if (w.size() != 3 || !number(w[1], 1, 99, next.number)) return fail(error, lineNo, "bad track number");
      if (track != nullptr && next.number <= track->number) return fail(error, lineNo, "track numbers must rise");
      const std::string mode = upper(w[2]);
      if (mode != "AUDIO") {
        next.audio = false;
        next.control = kControlData;
        // AUDIO keeps the defaults; of the data modes only the 2352-byte ones count as raw, e.g.
        // MODE1/2048 does not.
        next.rawSectors = mode == "MODE1/2352" || mode == "MODE2/2352" || mode == "CDI/2352";
      }
      next.session = session;
      next.line = lineNo;
      // Provisional: INDEX 01 later records the FILE it actually falls in.
      next.file = sheet.files.size() - 1;
      // An INDEX 00 seen for the previous track must not count as this track's.
      index0File = -1;
      sheet.tracks.push_back(std::move(next));
    } else if (keyword == "INDEX") {
      int index = 0;
      int at = 0;
      if (track == nullptr || w.size() != 3 || !number(w[1], 0, 99, index) || !msfSectors(w[2], at)) {
        return fail(error, lineNo, "bad INDEX");
      }
      const int file = static_cast<int>(sheet.files.size()) - 1;
      if (index == 0) {
        if (track->index1 >= 0) return fail(error, lineNo, "INDEX 00 after INDEX 01");
        track->index0 = at;
        index0File = file;
      } else if (index == 1) {
        // A pregap held at the end of the previous FILE is not a position in this one.
        if (index0File != file) track->index0 = -1;
        // E.g. track 2's INDEX 00 at the end of file A and its INDEX 01 at 00:00:00 of file B:
        // index0 is dropped, so positions in two files are never compared.
        if (track->index0 > at) return fail(error, lineNo, "INDEX 01 before INDEX 00");
        track->index1 = at;
        track->file = static_cast<std::size_t>(file);
      }
      // Further indexes mark points inside a track; neither TOC nor playlist uses them.
    } else if (keyword == "PREGAP" || keyword == "POSTGAP") {
      int gap = 0;
      if (track == nullptr || w.size() != 2 || !msfSectors(w[1], gap)) return fail(error, lineNo, "bad gap");
      (keyword == "PREGAP" ? track->pregap : track->postgap) = gap;
    } else if (keyword == "FLAGS") {
      if (track == nullptr) return fail(error, lineNo, "FLAGS outside a track");
      for (std::size_t i = 1; i < w.size(); ++i) {
        const std::string flag = upper(w[i]);
        // Unknown flags are ignored; only the three listed set control bits.
        if (flag == "PRE") track->control |= kControlPreEmphasis;
        if (flag == "DCP") track->control |= kControlCopy;
        if (flag == "4CH") track->control |= kControlFourChannel;
      }
    } else if (keyword == "TITLE" || keyword == "PERFORMER") {
      // Before the first TRACK the text is disc-wide; after it, it belongs to the most recent
      // track.
      const std::string value = joined(w, 1);
      if (track != nullptr) {
        (keyword == "TITLE" ? track->title : track->performer) = value;
      } else {
        (keyword == "TITLE" ? sheet.title : sheet.performer) = value;
      }
    } else if (keyword == "REM" && w.size() >= 3 && upper(w[1]) == "SESSION") {
      int next = 0;
      if (!number(w[2], 1, 99, next)) return fail(error, lineNo, "bad session number");
      // Only the next number may follow, and only once the current session holds a track;
      // repeating the current number is accepted and changes nothing.
      if (next == session + 1) {
        if (sheet.tracks.empty() || sheet.tracks.back().session != session) return fail(error, lineNo, "empty session");
      } else if (next != session) {
        return fail(error, lineNo, "sessions must count up from 1");
      }
      session = next;
    } else if (keyword == "REM" && w.size() >= 3 && track == nullptr) {
      const std::string field = upper(w[1]);
      if (field == "DATE") sheet.date = joined(w, 2);
      if (field == "GENRE") sheet.genre = joined(w, 2);
    }
    // CATALOG, ISRC, SONGWRITER, other REM lines: nothing a track range needs.
  }
  if (sheet.files.empty()) return fail(error, lineNo, "no FILE");
  if (sheet.tracks.empty()) return fail(error, lineNo, "no TRACK");
  if (sheet.tracks.back().index1 < 0) return fail(error, lineNo, "track without INDEX 01");
  // A REM SESSION with no TRACK after it leaves the last session empty.
  if (sheet.tracks.back().session != session) return fail(error, lineNo, "empty session");
  // Only neighbours in the same FILE are compared: e.g. track 1 INDEX 01 at 1000 and track 2 INDEX
  // 00 at 900 is refused at track 2's line.
  for (std::size_t i = 1; i < sheet.tracks.size(); ++i) {
    const CueTrack& t = sheet.tracks[i];
    const CueTrack& before = sheet.tracks[i - 1];
    if (t.file != before.file) continue;
    const int first = t.index0 >= 0 ? t.index0 : t.index1;
    if (first < before.index1) return fail(error, t.line, "track positions must not go back");
  }
  return sheet;
}

std::optional<CueSheet> parseCueSheet(std::string_view text, std::string* error) {
  std::optional<CueSheet> sheet = readCueSheet(text, error);
  if (!sheet) return sheet;
  // The error names the line of the second FILE.
  if (sheet->files.size() > 1) return fail(error, sheet->files[1].line, "more than one FILE");
  const CueFile& file = sheet->files.front();
  if (file.type != "BINARY") return fail(error, file.line, "FILE must be one BINARY file");
  for (const CueTrack& t : sheet->tracks) {
    if (!t.rawSectors) return fail(error, t.line, "only raw 2352-byte sectors are supported");
  }
  return sheet;
}

std::optional<DiscLayout> layOutDisc(const CueSheet& sheet, int fileSectors) {
  DiscLayout layout;
  int filePos = 0;
  int lba = 0;
  int pendingPostgap = 0;
  int session = 0;
  // Appends file sectors filePos..upTo as one region at the current lba; both cursors advance
  // together.
  auto addFile = [&](int upTo) {
    if (upTo > filePos) layout.regions.push_back({lba, upTo - filePos, filePos});
    lba += upTo - filePos;
    filePos = upTo;
  };
  auto addSilence = [&](int sectors) {
    if (sectors > 0) layout.regions.push_back({lba, sectors, -1});
    lba += sectors;
  };
  for (const CueTrack& t : sheet.tracks) {
    // Example: INDEX 01 at 00:00:00 and at 1150 (no INDEX 00), pregap 150, file of 2000 sectors:
    // regions {0,1150,0}, {1150,150,silence}, {1300,850,1150}; track 2 starts at 1300 and the
    // lead-out is 2150.
    if (t.index1 >= fileSectors) return std::nullopt;
    const int first = t.index0 >= 0 ? t.index0 : t.index1;
    // The file data up to this track's first sector is the rest of the previous track, so its
    // postgap silence goes after that data.
    addFile(first);
    addSilence(pendingPostgap);
    if (t.session != session) {
      // A session ends where the next one's first track begins.
      if (session != 0) layout.sessionLeadOuts.push_back(lba);
      session = t.session;
    }
    addSilence(t.pregap);
    // The start is INDEX 01: when INDEX 00 exists, the sectors between it and INDEX 01 come before
    // it.
    layout.tracks.push_back({t.number, t.session, t.control, lba + (t.index1 - first)});
    pendingPostgap = t.postgap;
  }
  // Everything after the last track's first sector belongs to the last track.
  addFile(fileSectors);
  addSilence(pendingPostgap);
  // MSF minutes must fit the descriptor's byte.
  if (lba + kLeadInSectors > 99 * 4500 + 59 * 75 + 74) return std::nullopt;
  layout.leadOutLba = lba;
  layout.sessionLeadOuts.push_back(lba);
  return layout;
}

std::vector<std::uint8_t> DiscLayout::fullTocReply() const {
  std::vector<std::uint8_t> reply(4, 0);
  // Eleven bytes: session, ADR 1 in the high nibble with the control nibble low, TNO 0, POINT,
  // four zero bytes, then PMIN, PSEC, PFRAME.
  auto descriptor = [&](int sessionNumber, std::uint8_t control, std::uint8_t point, Msf at) {
    const std::uint8_t d[11] = {static_cast<std::uint8_t>(sessionNumber),
                                static_cast<std::uint8_t>(0x10 | control),
                                0,
                                point,
                                0,
                                0,
                                0,
                                0,
                                at.m,
                                at.s,
                                at.f};
    reply.insert(reply.end(), d, d + 11);
  };
  const int sessions = static_cast<int>(sessionLeadOuts.size());
  // layOutDisc pushes one lead-out per session, so this loop covers session numbers 1..n.
  for (int s = 1; s <= sessions; ++s) {
    std::vector<const Track*> inSession;
    for (const Track& t : tracks) {
      if (t.session == s) inSession.push_back(&t);
    }
    if (inSession.empty()) continue;
    const Track& first = *inSession.front();
    const Track& last = *inSession.back();
    // POINT A0 carries the first track number in PMIN, A1 the last track number, and A2 the
    // session's lead-out address.
    descriptor(s, first.control, 0xA0, Msf{static_cast<std::uint8_t>(first.number), 0, 0});
    descriptor(s, last.control, 0xA1, Msf{static_cast<std::uint8_t>(last.number), 0, 0});
    descriptor(s, last.control, 0xA2, lbaToMsf(sessionLeadOuts[static_cast<std::size_t>(s - 1)]));
    for (const Track* t : inSession) {
      descriptor(s, t->control, static_cast<std::uint8_t>(t->number), lbaToMsf(t->startLba));
    }
  }
  // The length leaves out the two length bytes: one session of two tracks gives 4 + 5*11 = 59
  // bytes and a length of 57.
  const std::size_t length = reply.size() - 2;
  reply[0] = static_cast<std::uint8_t>(length >> 8);
  reply[1] = static_cast<std::uint8_t>(length & 0xFF);
  // First session number, then the last one.
  reply[2] = 1;
  reply[3] = static_cast<std::uint8_t>(sessions);
  return reply;
}

}  // namespace cdrom
