// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/CueEntries.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <vector>

#include "logic/PlaylistPaths.h"
#include "platform/cdrom/CueSheet.h"
#include "platform/file/File.h"
#include "platform/random/RandomId.h"

namespace cue {
namespace {

// Sheets are written by many tools; one not in UTF-8 is taken to be in the
// code page the tags of the same machine are read in.
std::string asUtf8(const std::string& text) { return playlistpaths::localeTextAsUtf8(text); }

// When the FILE a sheet names is missing, the same name with these
// extensions is tried, in this order: a sheet ripped with a WAVE image still
// names the .wav after the image was converted.
constexpr const char* kStandInExtensions[] = {".flac", ".wv",  ".ape", ".tta",  ".m4a", ".wav",
                                              ".aiff", ".aif", ".mp3", ".opus", ".ogg"};

// Lower-cases byte by byte, so ".FLAC" matches ".flac"; each byte is cast to unsigned char first,
// as tolower requires.
std::string lowerCase(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool isRegularFile(const std::filesystem::path& p) {
  std::error_code ec;
  // The error_code overload makes a path that cannot be examined count as not a regular file,
  // instead of throwing.
  return std::filesystem::is_regular_file(p, ec);
}

// The audio file a FILE line stands for: the name as written, then as
// converted from the sheet's code page, then a file of the same base name
// with an extension of kStandInExtensions (any case). Empty when none is there.
std::string resolveFile(const std::filesystem::path& folder, const std::string& name) {
  std::vector<std::filesystem::path> named;
  // A relative name is taken from the sheet's folder, while an absolute one is used as it stands.
  for (const std::string& n : {name, asUtf8(name)}) {
    const std::filesystem::path p(n);
    named.push_back(p.is_absolute() ? p : folder / p);
  }
  for (const auto& p : named) {
    if (isRegularFile(p)) return p.string();
  }
  for (const auto& p : named) {
    const std::string stem = p.stem().string();
    // best starts past the table's end, and k only runs below it, so a later match must have an
    // earlier extension. With song.mp3 and song.flac both present, .mp3 sets best to 8 and .flac
    // then sets it to 0 and wins, whatever the directory order.
    std::size_t best = std::size(kStandInExtensions);
    std::filesystem::path found;
    std::error_code ec;
    // If the folder cannot be listed, ec is set and the loop finds nothing.
    for (const auto& entry : std::filesystem::directory_iterator(p.parent_path(), ec)) {
      // The stem must match exactly, case included; only the extension's case is ignored.
      if (entry.path().stem().string() != stem || !isRegularFile(entry.path())) continue;
      const std::string ext = lowerCase(entry.path().extension().string());
      for (std::size_t k = 0; k < best; ++k) {
        if (ext == kStandInExtensions[k]) {
          best = k;
          found = entry.path();
        }
      }
    }
    if (!found.empty()) return found.string();
  }
  return {};
}

std::string twoDigits(int n) {
  std::string s = std::to_string(n);
  // Pads to at least two digits: 7 gives "07", and 12 stays "12".
  return s.size() < 2 ? "0" + s : s;
}

std::string quotedName(const std::string& name) { return "\"" + name + "\""; }

// Probed once per FILE line and shared by all of that file's tracks; frames stays 0 and readable
// false when the file cannot be opened or probed.
struct AudioFile {
  bool readable = false;
  std::string path;
  audioInfo_t format{};
  audioTagInfo_t tags;
  std::uint64_t frames = 0;
};

AudioFile probeFile(const std::string& path, const AudioProbe& probe) {
  AudioFile f;
  f.path = path;
  // A missing file is the sheet's error alone, not also a decoder's.
  const int fd = platform::openRegularFile(path);
  platform::closeFile(fd);
  // A zero sample rate is refused, since frames and every track duration depend on it.
  if (fd < 0 || !probe || !probe(path, f.format, f.tags) || f.format.sampleRate == 0) return f;
  // Duration in seconds times rate, rounded to nearest: 180.5 s at 44100 Hz gives 7960050 frames.
  f.frames = static_cast<std::uint64_t>(std::llround(f.format.duration * f.format.sampleRate));
  f.readable = f.frames > 0;
  return f;
}

TrackInfo makeEntry(const AudioFile& file, std::uint64_t first, std::uint64_t end, std::string title,
                    std::string artist) {
  TrackInfo t;
  // Each entry gets a fresh id, so two tracks of one file are different entries.
  t.id = platform::newTrackId();
  t.path = file.path;
  t.title = std::move(title);
  t.artist = std::move(artist);
  t.firstFrame = first;
  t.endFrame = end;
  t.format = file.format;
  // Callers check the range with rangeProblem first, so end is above first; 441000 frames at 44100
  // Hz gives 10 s.
  t.duration = static_cast<double>(end - first) / file.format.sampleRate;
  t.format.duration = t.duration;
  t.format.sampleCount = static_cast<std::uint32_t>(end - first);
  return t;
}

// A range that does not lie inside the file, in words; empty when it does.
std::string rangeProblem(std::uint64_t first, std::uint64_t end, const AudioFile& file, const std::string& name) {
  // The checks run in this order, so a range that both starts and ends past the end is reported as
  // starting past it.
  if (first >= file.frames) return "starts past the end of " + quotedName(name);
  if (end > file.frames) return "ends past the end of " + quotedName(name);
  if (end <= first) return "has no length";
  return {};
}

std::uint32_t bigEndian(const std::uint8_t* p, int bytes) {
  std::uint32_t v = 0;
  // Most significant byte first: bytes 01 02 03 give 0x010203.
  for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
  return v;
}

std::uint64_t bigEndian64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(bigEndian(p, 4)) << 32 | bigEndian(p + 4, 4);
}

std::uint32_t littleEndian32(const std::uint8_t* p) {
  // Least significant byte first. The last byte is widened before its shift so that bit 31 can be
  // set.
  return static_cast<std::uint32_t>(p[0]) | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// What a FLAC file's metadata hold of a cue sheet.
struct EmbeddedSheet {
  // A track number and the absolute sample of its INDEX 01.
  struct Start {
    int number;
    std::uint64_t sample;
  };
  std::vector<Start> blockStarts;  // from the CUESHEET block, lead-out left out
  std::optional<std::uint64_t> blockLeadOut;
  std::string comment;  // a CUESHEET comment, as stored
};

void readCueSheetBlock(const std::vector<std::uint8_t>& b, EmbeddedSheet& out) {
  // In the FLAC CUESHEET layout the track count is the byte at 395 and the tracks follow at 396.
  // Each track takes 36 bytes, with its index-point count in the last byte, and each index point
  // takes 12 bytes.
  constexpr std::size_t kTracksAt = 396;
  if (b.size() < kTracksAt) return;
  const int count = b[395];
  std::size_t at = kTracksAt;
  for (int i = 0; i < count; ++i) {
    // Each record is bounds-checked before it is read; a short block keeps the tracks read so far.
    if (at + 36 > b.size()) return;
    const std::uint64_t offset = bigEndian64(&b[at]);
    const int number = b[at + 8];
    const int indexes = b[at + 35];
    at += 36;
    if (at + static_cast<std::size_t>(indexes) * 12 > b.size()) return;
    // 170 and 255 are the lead-out track numbers. Its offset ends the last track, and nothing
    // after it is read.
    if (number == 170 || number == 255) {
      out.blockLeadOut = offset;
      return;
    }
    for (int k = 0; k < indexes; ++k, at += 12) {
      // Only index 1 starts a track, and its offset is relative to the track's: a track at 0 with
      // an index at 588 starts at sample 588.
      if (b[at + 8] == 1) out.blockStarts.push_back({number, offset + bigEndian64(&b[at])});
    }
  }
}

void readComments(const std::vector<std::uint8_t>& b, EmbeddedSheet& out) {
  std::size_t at = 0;
  auto take32 = [&](std::uint32_t& v) {
    if (at + 4 > b.size()) return false;
    v = littleEndian32(&b[at]);
    at += 4;
    return true;
  };
  std::uint32_t length = 0;
  // A Vorbis comment block opens with the vendor string, which is skipped here; every length is
  // checked against the bytes left.
  if (!take32(length) || length > b.size() - at) return;
  at += length;
  std::uint32_t count = 0;
  if (!take32(count)) return;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!take32(length) || length > b.size() - at) return;
    const std::string entry(reinterpret_cast<const char*>(&b[at]), length);
    at += length;
    const auto eq = entry.find('=');
    if (eq == std::string::npos) continue;
    std::string key = entry.substr(0, eq);
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The key is compared in upper case, so "cuesheet=" matches too; a later CUESHEET entry
    // replaces an earlier one.
    if (key == "CUESHEET") out.comment = entry.substr(eq + 1);
  }
}

bool readEmbedded(const std::string& path, EmbeddedSheet& out) {
  platform::File f;
  if (!f.open(path)) return false;
  std::uint8_t head[10];
  if (f.read(head, 4) != 4) return false;
  // An ID3v2 tag in front of the stream.
  if (std::memcmp(head, "ID3", 3) == 0) {
    if (f.read(head + 4, 6) != 6) return false;
    std::uint64_t size =
        10 + ((head[6] & 0x7Fu) << 21 | (head[7] & 0x7Fu) << 14 | (head[8] & 0x7Fu) << 7 | (head[9] & 0x7Fu));
    if ((head[5] & 0x10) != 0) size += 10;
    if (!f.seek(size) || f.read(head, 4) != 4) return false;
  }
  if (std::memcmp(head, "fLaC", 4) != 0) return false;
  // Each metadata block header holds the type in its low seven bits, a last-block flag in the top
  // bit and a 24-bit length.
  std::uint64_t pos = f.position();
  for (;;) {
    std::uint8_t block[4];
    if (!f.seek(pos) || f.read(block, 4) != 4) return false;
    const int type = block[0] & 0x7F;
    const std::uint32_t length = bigEndian(block + 1, 3);
    pos += 4 + length;
    // Type 4 is the Vorbis comment and type 5 the CUESHEET; any other block is skipped by seeking
    // past it.
    if (type == 4 || type == 5) {
      std::vector<std::uint8_t> body(length);
      if (f.read(body.data(), length) != length) return false;
      if (type == 5) readCueSheetBlock(body, out);
      if (type == 4) readComments(body, out);
    }
    // Returns true after the last block even when neither block was found, so callers test the
    // contents.
    if ((block[0] & 0x80) != 0) return true;
  }
}

}  // namespace

// Multiplying before dividing keeps whole positions exact: 150 CD frames at 44100 Hz give 88200
// samples.
std::uint64_t cdFramesToSamples(std::uint64_t cdFrames, std::uint32_t rate) { return cdFrames * rate / 75; }

bool isCueSheetPath(const std::string& path) {
  if (path.size() < 4) return false;
  // Only the last four bytes are compared, so "a.CUE" matches, and so does ".cue" alone.
  std::string ext = path.substr(path.size() - 4);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".cue";
}

std::vector<TrackInfo> entriesFromCueSheet(const std::string& cuePath, std::vector<std::string>& errors,
                                           const AudioProbe& probe) {
  const std::optional<std::string> text = platform::readRegularFile(cuePath);
  if (!text) {
    errors.push_back(cuePath + ": the cue sheet cannot be read");
    return {};
  }
  std::string why;
  const std::optional<cdrom::CueSheet> sheet = cdrom::readCueSheet(*text, &why);
  if (!sheet) {
    errors.push_back(cuePath + ", " + why);
    return {};
  }
  const std::filesystem::path folder = std::filesystem::path(cuePath).parent_path();
  // files and present stay indexed like sheet->files, so a track's file index picks both; each
  // file is probed once, however many tracks it holds.
  std::vector<AudioFile> files;
  std::vector<bool> present;
  for (const cdrom::CueFile& file : sheet->files) {
    const std::string path = resolveFile(folder, file.name);
    present.push_back(!path.empty());
    files.push_back(probeFile(path, probe));
  }
  const std::string discPerformer = asUtf8(sheet->performer);
  std::vector<TrackInfo> out;
  const auto& tracks = sheet->tracks;
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    const cdrom::CueTrack& t = tracks[i];
    // A track that is not audio gives neither an entry nor an error.
    if (!t.audio) continue;
    const AudioFile& file = files[t.file];
    const std::string name = asUtf8(sheet->files[t.file].name);
    const std::string where = cuePath + ", line " + std::to_string(t.line) + ": track " + twoDigits(t.number) + " ";
    if (!present[t.file]) {
      errors.push_back(where + "is in " + quotedName(name) + ": no such file");
      continue;
    }
    if (!file.readable) {
      errors.push_back(where + "is in " + quotedName(name) + ", which cannot be opened as audio");
      continue;
    }
    const std::uint32_t rate = file.format.sampleRate;
    const std::uint64_t first = cdFramesToSamples(static_cast<std::uint64_t>(t.index1), rate);
    // The next track in sheet order ends this one only when it is in the same file; otherwise this
    // track plays to the file's end.
    const bool nextInFile = i + 1 < tracks.size() && tracks[i + 1].file == t.file;
    // A next track that starts past the end is its own error: this one still
    // plays to the end of the file.
    const std::uint64_t end =
        nextInFile ? std::min(cdFramesToSamples(static_cast<std::uint64_t>(tracks[i + 1].index1), rate), file.frames)
                   : file.frames;
    if (const std::string problem = rangeProblem(first, end, file, name); !problem.empty()) {
      errors.push_back(where + problem);
      continue;
    }
    // An untitled track is named by its number, so track 3 becomes "Track 03"; a track without a
    // performer takes the disc's.
    std::string title = t.title.empty() ? "Track " + twoDigits(t.number) : asUtf8(t.title);
    out.push_back(
        makeEntry(file, first, end, std::move(title), t.performer.empty() ? discPerformer : asUtf8(t.performer)));
  }
  return out;
}

std::vector<TrackInfo> entriesFromEmbeddedCueSheet(const std::string& flacPath, std::vector<std::string>& errors,
                                                   const AudioProbe& probe) {
  EmbeddedSheet embedded;
  // A file that is not FLAC or cannot be read, or one with neither a CUESHEET block nor a comment,
  // gives no entries and no error.
  if (!readEmbedded(flacPath, embedded)) return {};
  if (embedded.blockStarts.empty() && embedded.comment.empty()) return {};
  std::optional<cdrom::CueSheet> sheet;
  if (!embedded.comment.empty()) {
    std::string why;
    sheet = cdrom::readCueSheet(embedded.comment, &why);
    // The block alone still places the tracks; the comment only names them.
    if (!sheet && embedded.blockStarts.empty()) {
      errors.push_back(flacPath + ": embedded cue sheet, " + why);
      return {};
    }
  }
  // A file that cannot be probed also gives no entries and no error.
  const AudioFile file = probeFile(flacPath, probe);
  if (!file.readable) return {};

  struct Planned {
    int number;
    std::uint64_t first;
    int line;  // 0 for the block
    std::string title;
    std::string performer;
  };
  std::vector<Planned> plan;
  std::map<int, const cdrom::CueTrack*> named;
  if (sheet) {
    // The comment's tracks are looked up by number to name the block's tracks; if a number
    // repeats, the last one wins.
    for (const cdrom::CueTrack& t : sheet->tracks) named[t.number] = &t;
  }
  // Block starts take precedence over the comment. Without them the comment's own INDEX 01 times
  // place the tracks, and sheet is always set on that path.
  if (!embedded.blockStarts.empty()) {
    for (const auto& s : embedded.blockStarts) {
      const auto it = named.find(s.number);
      const cdrom::CueTrack* t = it != named.end() ? it->second : nullptr;
      plan.push_back({s.number, s.sample, 0, t ? t->title : "", t ? t->performer : ""});
    }
  } else {
    // Every track of an embedded sheet is taken to lie in this file, so a second FILE is refused
    // and its line is reported.
    if (sheet->files.size() > 1) {
      errors.push_back(flacPath + ": embedded cue sheet, line " + std::to_string(sheet->files[1].line) +
                       ": names more than one FILE");
      return {};
    }
    for (const cdrom::CueTrack& t : sheet->tracks) {
      if (!t.audio) continue;
      plan.push_back({t.number, cdFramesToSamples(static_cast<std::uint64_t>(t.index1), file.format.sampleRate), t.line,
                      t.title, t.performer});
    }
  }
  // The disc performer comes from the comment when it names one, otherwise from the file's artist
  // tag.
  const std::string discPerformer = sheet && !sheet->performer.empty() ? asUtf8(sheet->performer) : file.tags.artist;
  // The block's lead-out ends the last track, but never past the probed length; a comment alone
  // gives no lead-out, so the file's end is used.
  const std::uint64_t fileEnd = embedded.blockLeadOut && !embedded.blockStarts.empty()
                                    ? std::min(*embedded.blockLeadOut, file.frames)
                                    : file.frames;
  std::vector<TrackInfo> out;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const Planned& p = plan[i];
    // Each track ends where the next planned one starts, capped at fileEnd.
    const std::uint64_t end = i + 1 < plan.size() ? std::min(plan[i + 1].first, fileEnd) : fileEnd;
    const std::string name = std::filesystem::path(flacPath).filename().string();
    if (const std::string problem = rangeProblem(p.first, end, file, name); !problem.empty()) {
      const std::string line = p.line > 0 ? ", line " + std::to_string(p.line) : "";
      errors.push_back(flacPath + ": embedded cue sheet" + line + ": track " + twoDigits(p.number) + " " + problem);
      continue;
    }
    std::string title = p.title.empty() ? "Track " + twoDigits(p.number) : asUtf8(p.title);
    out.push_back(
        makeEntry(file, p.first, end, std::move(title), p.performer.empty() ? discPerformer : asUtf8(p.performer)));
  }
  return out;
}

}  // namespace cue
