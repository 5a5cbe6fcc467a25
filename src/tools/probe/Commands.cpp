// SPDX-License-Identifier: GPL-3.0-or-later
#include <cinttypes>

#include "framework/PreparePlayback.h"
#include "tools/probe/DecodeSession.h"
#include "tools/probe/EventSink.h"
#include "tools/probe/HostSession.h"
#include "tools/probe/InfoCommand.h"
#include "tools/probe/OutputWriter.h"

namespace probe {
namespace {

// One key=value line per field, in a fixed order. PRIu32 and PRIu64 match the fixed-width fields.
void printInfo(std::FILE* out, const audioInfo_t& i, std::uint64_t dataOffset, std::uint64_t dataSize) {
  std::fprintf(out, "formatType=%u\n", i.formatType);
  std::fprintf(out, "channels=%u\n", i.channels);
  std::fprintf(out, "sampleCount=%" PRIu32 "\n", i.sampleCount);
  std::fprintf(out, "sampleRate=%" PRIu32 "\n", i.sampleRate);
  std::fprintf(out, "bitsPerSample=%u\n", i.bitsPerSample);
  std::fprintf(out, "blockAlign=%u\n", i.blockAlign);
  std::fprintf(out, "bitRate=%" PRIu32 "\n", i.bitRate);
  std::fprintf(out, "bytesPerSecond=%" PRIu32 "\n", i.bytesPerSecond);
  std::fprintf(out, "duration=%.6f\n", i.duration);
  std::fprintf(out, "frameRatio=%u\n", i.frameRatio);
  std::fprintf(out, "isFloat=%s\n", i.isFloat ? "true" : "false");
  std::fprintf(out, "dataOffset=%" PRIu64 "\n", dataOffset);
  std::fprintf(out, "dataSize=%" PRIu64 "\n", dataSize);
}

void printTags(std::FILE* out, const audioTagInfo_t& t) {
  // Printed as C strings, as the window shows them.
  std::fprintf(out, "title=%s\n", t.title.c_str());
  std::fprintf(out, "artist=%s\n", t.artist.c_str());
  std::fprintf(out, "album=%s\n", t.album.c_str());
  std::fprintf(out, "albumArtist=%s\n", t.albumArtist.c_str());
  std::fprintf(out, "trackNumber=%s\n", t.trackNumber.c_str());
  std::fprintf(out, "discNumber=%s\n", t.discNumber.c_str());
  std::fprintf(out, "date=%s\n", t.date.c_str());
  std::fprintf(out, "genre=%s\n", t.genre.c_str());
  std::fprintf(out, "composer=%s\n", t.composer.c_str());
}

}  // namespace

// Each step runs only after the one before it succeeds: decoder, callback, header, tags, playback
// check. A failed load returns 1 at once, and whatever was already printed stays on out.
int runInfo(const PluginTable& plugins, const ProbeOptions& o, std::FILE* out) {
  DecoderPtr decoder = plugins.createFor(o.file);
  if (!decoder) {
    printError(PlayerErrors::NotPlayable, o.file);
    return 1;
  }
  EventSink events(out, o.file);
  // The callback is set before any load, so an Error raised while reading the header or tags is
  // printed and counted. A file whose loads succeed but raised an Error still exits with 1.
  decoder->setCallback(&EventSink::callback, &events);
  audioInfo_t info{};
  std::uint64_t dataOffset = 0;
  std::uint64_t dataSize = 0;
  if (!decoder->loadAudioInfo(o.file.c_str(), info, dataOffset, dataSize)) return 1;
  printInfo(out, info, dataOffset, dataSize);
  audioTagInfo_t tags;
  if (!decoder->loadAudioTagInfo(o.file.c_str(), tags)) return 1;
  printTags(out, tags);
  // A header that reads is not yet a file that plays: the player's own
  // acceptance check decides, so the two cannot disagree.
  PreparedStream accepted;
  // preparePlayback is the same acceptance check the player uses. Its stream is not used here;
  // only the yes or no matters.
  const bool playable = preparePlayback(*decoder, o.file.c_str(), accepted);
  // Stops the decoder's thread before the decoder goes out of scope.
  decoder->stopThread();
  return playable && events.errors() == 0 ? 0 : 1;
}

// The output is opened first, so a file that cannot be created fails before any decoding starts.
int runDecode(const PluginTable& plugins, const ProbeOptions& o, std::FILE* out) {
  EventSink events(out, o.file);
  OutputWriter writer;
  if (!writer.open(o.output)) {
    std::fprintf(stderr, "quelda-probe: cannot create %s\n", o.output.c_str());
    return 1;
  }
  bool ok = false;
  {
    // The braces end the session, and with it its decoder and read thread, before the writer is
    // closed.
    DecodeSession session(plugins, events);
    ok = session.prepare(o) && session.run(o, writer);
  }
  // close is evaluated first, so the output is closed even after a failed run. A failed close
  // alone also makes the result 1.
  ok = writer.close() && ok;
  return ok && events.errors() == 0 ? 0 : 1;
}

// Same shape as runDecode, but the decoder host module is loaded from the program's folder. Error
// events are judged inside HostSession::run, not here.
int runHost(const ProbeOptions& o, std::FILE* out) {
  OutputWriter writer;
  if (!writer.open(o.output)) {
    std::fprintf(stderr, "quelda-probe: cannot create %s\n", o.output.c_str());
    return 1;
  }
  bool ok = false;
  {
    HostSession session(out);
    ok = session.load(programDirectory()) && session.run(o, writer);
  }
  ok = writer.close() && ok;
  return ok ? 0 : 1;
}

}  // namespace probe
