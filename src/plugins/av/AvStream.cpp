// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/av/AvStream.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/av/AvApi.h"
#include "plugins/av/Mp4Length.h"

namespace {

// Timestamps times rates overflow 64 bits.
__extension__ using Wide = __int128;

// Wraps one libavformat demuxer and one libavcodec decoder. open picks the best audio stream,
// refuses files with real video, sets up the decoder and works out length, trimming and tags.
// decodeNext feeds packets to the decoder and takes out one frame per call; appendFrame converts
// that frame into interleaved little-endian integers on pcm_. Along the way it drops samples
// before a seek target and after the length cap. Positions are counted in output frames: origin_
// and priming_ map them to stream timestamps, which seekToFrame uses to jump and appendFrame uses
// to trim.
std::int64_t rescale(std::int64_t value, AVRational from, unsigned rate) {
  // A zero denominator gives 0 rather than dividing.
  if (from.den == 0) return 0;
  // Rounds to nearest, with halves away from zero. Example: value 1 in {1, 48000} at 44100 Hz is
  // (44100 + 24000) / 48000 = 1, so 0.919 rounds up.
  const Wide v = static_cast<Wide>(value) * from.num * rate;
  return static_cast<std::int64_t>(v >= 0 ? (v + from.den / 2) / from.den : -((-v + from.den / 2) / from.den));
}

template <unsigned Bytes>
void put(std::uint8_t* out, std::uint32_t v) {
  // The lowest byte is written first, so the output is little-endian on any host.
  for (unsigned b = 0; b < Bytes; ++b) out[b] = static_cast<std::uint8_t>(v >> (8 * b));
}

template <unsigned Bytes, typename T>
void convertFloatAs(const T* const* planes, bool planar, unsigned channels, unsigned frames, std::uint8_t* out) {
  // For 3 bytes, scale is 8388608 and top is 8388607. A sample of 1.0 clamps to 8388607, and -1.0
  // stays at -8388608.
  constexpr T scale = static_cast<T>(1u << (Bytes * 8 - 1));
  constexpr T top = scale - 1;
  for (unsigned i = 0; i < frames; ++i) {
    for (unsigned c = 0; c < channels; ++c) {
      // Planar input has one array per channel. Interleaved input keeps every channel in
      // planes[0], with channel c of frame i at i * channels + c.
      T x = (planar ? planes[c][i] : planes[0][i * channels + c]) * scale;
      // Clamped before rounding: the bounds are whole numbers, so the result is the same.
      x = x < -scale ? -scale : (x > top ? top : x);
      // nearbyint rounds in the current rounding mode, which is to nearest with ties to even by
      // default. The cast through int32 hands negative values to put in two's complement.
      put<Bytes>(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::nearbyint(x))));
      out += Bytes;
    }
  }
}

template <typename T>
void convertFloatTo(const T* const* planes, bool planar, unsigned channels, unsigned frames, unsigned bits,
                    std::uint8_t* out) {
  // Any width other than 16 or 24 is written as 32-bit; openCodec sets float decoders to 24.
  switch (bits) {
    case 16: convertFloatAs<2>(planes, planar, channels, frames, out); break;
    case 24: convertFloatAs<3>(planes, planar, channels, frames, out); break;
    default: convertFloatAs<4>(planes, planar, channels, frames, out); break;
  }
}

template <unsigned Bytes>
void convertInt32(const std::int32_t* const* planes, bool planar, unsigned channels, unsigned frames, unsigned shift,
                  std::uint8_t* out) {
  for (unsigned i = 0; i < frames; ++i) {
    for (unsigned c = 0; c < channels; ++c) {
      const std::int32_t v = planar ? planes[c][i] : planes[0][i * channels + c];
      // Example: 24-bit content has shift 8, which turns 0x12345600 into 0x123456; the shift is
      // arithmetic, so negative samples keep their sign.
      put<Bytes>(out, static_cast<std::uint32_t>(v >> shift));
      out += Bytes;
    }
  }
}

// libavformat joins repeated Vorbis comments with a bare ';'; our separator is "; ".
void appendValue(std::string& to, const char* value, bool joinedWithSemicolons) {
  // Example: with joinedWithSemicolons, "A;B" becomes "A; B". A ';' already followed by a space,
  // or one at the end, is left as it is.
  for (const char* p = value; *p != '\0'; ++p) {
    to += *p;
    if (joinedWithSemicolons && *p == ';' && p[1] != ' ' && p[1] != '\0') to += ' ';
  }
}

}  // namespace

// Lets callers outside this file apply the float rule, using the same conversion that appendFrame
// uses for float decoders.
void AvStream::convertFloat(const float* const* planes, bool planar, unsigned channels, unsigned frames, unsigned bits,
                            std::uint8_t* out) {
  convertFloatTo(planes, planar, channels, frames, bits, out);
}

AvStream::AvStream() = default;

AvStream::~AvStream() {
  // Each handle is freed only if it was created, so a stream whose open failed partway is torn
  // down as well.
  if (api_ == nullptr) return;
  if (frame_ != nullptr) api_->frameFree(&frame_);
  if (packet_ != nullptr) api_->packetFree(&packet_);
  if (codec_ != nullptr) api_->freeContext(&codec_);
  if (format_ != nullptr) api_->closeInput(&format_);
}

AvStream::Status AvStream::open(const std::string& path, bool trim, bool wantTags) {
  api_ = platform::avFormatApi();
  if (api_ == nullptr) return Status::NoLibrary;
  // Damaged files are reported through our own error events, not on stderr.
  api_->logSetLevel(AV_LOG_QUIET);
  wantTags_ = wantTags;
  path_ = path;
  AVDictionary* options = nullptr;
  // Without trimming, MP4 priming and padding packets are kept as well.
  if (!trim) api_->dictSet(&options, "ignore_editlist", "1", 0);
  // The options dictionary is freed straight after the call, whatever its result.
  const int opened = api_->openInput(&format_, path.c_str(), nullptr, &options);
  api_->dictFree(&options);
  // A file the demuxer cannot open at all is NotOurs, which AvSource reports as NotAudio; failures
  // after this point are Failed.
  if (opened < 0) return Status::NotOurs;
  if (api_->findStreamInfo(format_, nullptr) < 0) return Status::Failed;
  for (unsigned i = 0; i < format_->nb_streams; ++i) {
    const AVStream* s = format_->streams[i];
    // A film is not an audio file; cover art is.
    if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && (s->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0) {
      return Status::NotOurs;
    }
  }
  const AVCodec* decoder = nullptr;
  // findBestStream also returns the decoder for the stream it picks; a stream without a decoder is
  // NotOurs.
  index_ = api_->findBestStream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  if (index_ < 0 || decoder == nullptr) return Status::NotOurs;
  for (unsigned i = 0; i < format_->nb_streams; ++i) {
    // Every other stream, cover art included, is discarded. readPacket still filters packets by
    // index.
    if (static_cast<int>(i) != index_) format_->streams[i]->discard = AVDISCARD_ALL;
  }
  codec_ = api_->allocContext(decoder);
  if (codec_ == nullptr || api_->parametersToContext(codec_, format_->streams[index_]->codecpar) < 0) {
    return Status::Failed;
  }
  // The decoder applies the container's skip side data unless told to leave it.
  if (!trim) codec_->flags2 |= AV_CODEC_FLAG2_SKIP_MANUAL;
  trimmed_ = trim;
  if (api_->open(codec_, decoder, nullptr) < 0) return Status::Failed;
  codecName_ = decoder->name;
  // openCodec reads the opened context's sample format, channel layout and rate, so it must come
  // after open.
  if (!openCodec(trim)) return Status::Failed;
  if (wantTags_) readTags();
  // These are allocated only once the codec is set up; after an earlier return they stay null, and
  // the destructor skips them.
  packet_ = api_->packetAlloc();
  frame_ = api_->frameAlloc();
  if (packet_ == nullptr || frame_ == nullptr) return Status::Failed;
  // applyItunesGapless may read the first packet ahead; pendingPacket_ then makes decodeNext send
  // that packet before reading another.
  if (trim) applyItunesGapless();
  // The first decode runs in seek mode toward frame 0, so samples before the output's start are
  // dropped the same way a seek drops them.
  seeking_ = true;
  seekTarget_ = 0;
  return Status::Ok;
}

bool AvStream::openCodec(bool trim) {
  const AVStream* stream = format_->streams[index_];
  channels_ = static_cast<unsigned>(codec_->ch_layout.nb_channels);
  sampleRate_ = static_cast<unsigned>(codec_->sample_rate);
  // A stream with no channels or no rate cannot be described, and a zero rate would divide the
  // duration by zero.
  if (channels_ == 0 || sampleRate_ == 0) return false;
  // The context's own raw width is preferred; if it is 0, the stream parameters' width is used.
  int raw = codec_->bits_per_raw_sample != 0 ? codec_->bits_per_raw_sample : stream->codecpar->bits_per_raw_sample;
  switch (codec_->sample_fmt) {
    case AV_SAMPLE_FMT_U8P: planar_ = true; [[fallthrough]];
    case AV_SAMPLE_FMT_U8:
      kind_ = Kind::Unsigned8;
      // Unsigned 8-bit samples are widened to 16-bit output.
      bits_ = 16;
      break;
    case AV_SAMPLE_FMT_S16P: planar_ = true; [[fallthrough]];
    case AV_SAMPLE_FMT_S16:
      kind_ = Kind::Int16;
      bits_ = 16;
      break;
    case AV_SAMPLE_FMT_S32P: planar_ = true; [[fallthrough]];
    case AV_SAMPLE_FMT_S32:
      // 32-bit decoder output holds narrower samples in its top bits.
      kind_ = Kind::Int32;
      // Example: raw 24 gives bits 24 and shift 8, raw 12 gives 16 and shift 16, and raw 0 or
      // anything above 24 keeps all 32 bits with shift 0.
      bits_ = raw > 0 && raw <= 16 ? 16 : (raw > 16 && raw <= 24 ? 24 : 32);
      shift_ = 32 - bits_;
      break;
    case AV_SAMPLE_FMT_FLTP: planar_ = true; [[fallthrough]];
    case AV_SAMPLE_FMT_FLT:
      kind_ = Kind::Float;
      bits_ = 24;
      // lossy_ turns on the preroll in seekToFrame.
      lossy_ = true;
      break;
    case AV_SAMPLE_FMT_DBLP: planar_ = true; [[fallthrough]];
    case AV_SAMPLE_FMT_DBL:
      kind_ = Kind::Double;
      bits_ = 24;
      lossy_ = true;
      break;
    default: return false;
  }
  const std::int64_t bitRate = stream->codecpar->bit_rate != 0 ? stream->codecpar->bit_rate : format_->bit_rate;
  // Clamped so that a negative or oversized rate cannot wrap the 32-bit field.
  bitRate_ = static_cast<std::uint32_t>(std::clamp<std::int64_t>(bitRate, 0, UINT32_MAX));

  std::int64_t frames = 0;
  // The stream's own duration comes first and the file's duration is the fallback. With neither,
  // the length stays 0, which AvSource refuses.
  if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
    frames = rescale(stream->duration, stream->time_base, sampleRate_);
  } else if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0) {
    frames = rescale(format_->duration, AVRational{1, AV_TIME_BASE}, sampleRate_);
  }
  const bool mp4 = std::strstr(format_->iformat->name, "mp4") != nullptr;
  // capped_ is set even when the boxes give no count; output then stops at the duration-based
  // length.
  if (trim && mp4) {
    // The edit ends the track; the encoder's padding lies beyond it. Its
    // length is counted in the track's own timescale where the boxes allow.
    if (const auto played = mp4PlayedFrames(path_, sampleRate_)) frames = static_cast<std::int64_t>(*played);
    capped_ = true;
  } else if (trim) {
    // Ogg Opus counts its pre-skip in the stream's duration.
    frames -= stream->codecpar->initial_padding;
  }
  // Example: a 48000 Hz Opus stream with a duration of 48312 frames and 312 frames of initial
  // padding gives 48000; a negative result becomes 0.
  totalFrames_ = static_cast<std::uint64_t>(std::max<std::int64_t>(frames, 0));
  return true;
}

// Runs only for MP4 files that carry an iTunSMPB entry on the file or on the stream. It sets
// priming_ and a capped length, unless an edit list or skip side data already place the start.
void AvStream::applyItunesGapless() {
  if (std::strstr(format_->iformat->name, "mp4") == nullptr) return;
  const AVDictionaryEntry* e = api_->dictGet(format_->metadata, "iTunSMPB", nullptr, 0);
  if (e == nullptr) e = api_->dictGet(format_->streams[index_]->metadata, "iTunSMPB", nullptr, 0);
  if (e == nullptr) return;
  // An edit list, when there is one, already told the demuxer where the track starts.
  if (format_->streams[index_]->start_time > 0) return;
  // The first packet is read to see whether the container already marks samples to skip; either
  // way it stays pending for decodeNext.
  if (!readPacket()) return;
  bool edited = false;
  for (int i = 0; i < packet_->side_data_elems; ++i) {
    if (packet_->side_data[i].type == AV_PKT_DATA_SKIP_SAMPLES) edited = true;
  }
  pendingPacket_ = true;
  if (edited) return;
  // " 00000000 PRIMING PADDING LENGTH ...", hexadecimal.
  unsigned long long fields[4] = {};
  const char* p = e->value;
  // Four hex fields are parsed, and a missing field stops everything without change. Example: a
  // priming field of 00000840 makes priming_ 2112.
  for (auto& field : fields) {
    char* end = nullptr;
    field = std::strtoull(p, &end, 16);
    if (end == p) return;
    p = end;
  }
  // A zero length would cap output at nothing, so the stream is left uncapped instead.
  if (fields[3] == 0) return;
  priming_ = static_cast<std::int64_t>(fields[1]);
  totalFrames_ = fields[3];
  capped_ = true;
}

void AvStream::readTags() {
  struct Field {
    const char* keys[3];
    std::string* target;
  };
  // Each field lists up to three key spellings, compared without regard to case; nullptr entries
  // are unused slots.
  const Field fields[] = {{{"title", nullptr, nullptr}, &tags_.title},
                          {{"artist", nullptr, nullptr}, &tags_.artist},
                          {{"album", nullptr, nullptr}, &tags_.album},
                          {{"album_artist", "albumartist", "album artist"}, &tags_.albumArtist},
                          {{"track", "tracknumber", nullptr}, &tags_.trackNumber},
                          {{"disc", "discnumber", nullptr}, &tags_.discNumber},
                          {{"date", "year", nullptr}, &tags_.date},
                          {{"genre", nullptr, nullptr}, &tags_.genre},
                          {{"composer", nullptr, nullptr}, &tags_.composer}};
  // The file's dictionary is tried before the stream's.
  const AVDictionary* dictionaries[] = {format_->metadata, format_->streams[index_]->metadata};
  const bool ogg = std::strcmp(format_->iformat->name, "ogg") == 0;
  for (const Field& f : fields) {
    for (const AVDictionary* dict : dictionaries) {
      // Ogg files keep their comments on the stream, others on the file: the first that has the field wins.
      if (!f.target->empty()) break;
      const AVDictionaryEntry* e = nullptr;
      // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, so the loop visits them all
      // and picks the keys itself.
      while ((e = api_->dictGet(dict, "", e, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
        bool match = false;
        for (const char* key : f.keys) match = match || (key != nullptr && ::strcasecmp(e->key, key) == 0);
        if (!match || e->value == nullptr || e->value[0] == '\0') continue;
        // Several matching entries are joined, so two artist entries "A" and "B" give "A; B".
        if (!f.target->empty()) *f.target += "; ";
        appendValue(*f.target, e->value, ogg);
      }
    }
  }
}

// Packets from other streams are unreferenced and skipped; end of file or a read error returns
// false.
bool AvStream::readPacket() {
  for (;;) {
    if (api_->readFrame(format_, packet_) < 0) return false;
    if (packet_->stream_index == index_) return true;
    api_->packetUnref(packet_);
  }
}

std::int64_t AvStream::frameOf(std::int64_t pts) const {
  return rescale(pts, format_->streams[index_]->time_base, sampleRate_);
}

bool AvStream::decodeNext() {
  // Loops until one frame is appended, the decoder is drained or an error occurs. Running out of
  // input also returns true, so callers check atEnd.
  while (!ended_) {
    const int got = api_->receiveFrame(codec_, frame_);
    if (got == 0) {
      const bool ok = appendFrame();
      api_->frameUnref(frame_);
      return ok;
    }
    if (got == AVERROR_EOF) {
      ended_ = true;
      break;
    }
    // EAGAIN means the decoder wants more input; any other error fails the call.
    if (got != AVERROR(EAGAIN)) return false;
    // EAGAIN after the flush packet means no more frames will come.
    if (draining_) {
      ended_ = true;
      break;
    }
    // A packet read ahead by applyItunesGapless is sent before a new one is read.
    if (!pendingPacket_ && !readPacket()) {
      // The end of the file (or a read error, which ends the track the same way).
      draining_ = true;
      // A null packet asks the decoder to give up the frames it still holds.
      api_->sendPacket(codec_, nullptr);
      continue;
    }
    pendingPacket_ = false;
    const int sent = api_->sendPacket(codec_, packet_);
    api_->packetUnref(packet_);
    // A damaged packet is skipped; the decoder resynchronises on the next.
    if (sent < 0 && sent != AVERROR_INVALIDDATA) return false;
    if (sent == AVERROR_INVALIDDATA) damaged_ = true;
  }
  return true;
}

// Returns the flag and clears it, so each damaged packet is reported by at most one call.
bool AvStream::takeDamage() {
  const bool was = damaged_;
  damaged_ = false;
  return was;
}

void AvStream::learnOrigin(std::int64_t firstPts) {
  // A decoder that drops priming itself (Opus pre-skip) leaves the first
  // frame's time at the dropped samples; the stream's start is after them.
  // Untrimmed, everything decoded plays and the first frame is frame 0.
  const std::int64_t start = trimmed_ ? format_->streams[index_]->start_time : AV_NOPTS_VALUE;
  // Example: a trimmed stream with start_time 312 in {1, 48000} at 48000 Hz gets origin_ 312, so
  // stream frame 312 becomes output frame 0.
  origin_ = frameOf(start != AV_NOPTS_VALUE ? start : firstPts);
  originKnown_ = true;
}

bool AvStream::appendFrame() {
  const auto n = static_cast<std::int64_t>(frame_->nb_samples);
  // An empty frame succeeds and adds nothing; a non-empty frame whose channel count has changed
  // fails the decode.
  if (n <= 0 || frame_->ch_layout.nb_channels != static_cast<int>(channels_)) return n <= 0;
  const std::int64_t pts = frame_->pts != AV_NOPTS_VALUE ? frame_->pts : frame_->best_effort_timestamp;
  std::int64_t drop = 0;
  // If nothing has fixed the origin yet, the first frame with a timestamp does.
  if (!originKnown_ && pts != AV_NOPTS_VALUE) learnOrigin(pts);
  if (seeking_) {
    if (pts != AV_NOPTS_VALUE) {
      // at is this frame's first sample as an output frame: its stream frame minus the origin and
      // the iTunes priming.
      std::int64_t at = frameOf(pts) - origin_ - priming_;
      // A decoder that drops the frames before frame 0 itself (Opus pre-skip)
      // leaves the frame's time where its dropped part began.
      const std::int64_t span = frame_->pkt_duration > 0 ? frameOf(frame_->pkt_duration) : 0;
      // Example: a 960-frame packet whose decoder dropped 312 samples gives n 648 and at -312.
      // Since span 960 > 648 and -312 + 960 = 648, at becomes 0.
      if (at < 0 && span > n && at + span == n) at = 0;
      // Example: with target 1000, at 900 and n 1024, the first 100 samples are dropped and the
      // frame is kept. A frame that ends at or before the target is discarded whole.
      drop = std::clamp<std::int64_t>(seekTarget_ - at, 0, n);
      if (at + n <= seekTarget_) return true;
    }
    // A frame without a timestamp ends seek mode with nothing dropped, and its samples count as
    // starting at the target.
    seeking_ = false;
    produced_ = static_cast<std::uint64_t>(seekTarget_);
  }
  std::int64_t take = n - drop;
  if (capped_) {
    // Example: with 500 frames left under the cap, a take of 1024 becomes 500, and the stream then
    // ends.
    take = std::min<std::int64_t>(take, static_cast<std::int64_t>(totalFrames_) - static_cast<std::int64_t>(produced_));
    if (take <= 0) {
      ended_ = true;
      return true;
    }
  }
  const std::size_t frameBytes = static_cast<std::size_t>(channels_) * (bits_ / 8);
  const std::size_t at = pcm_.size();
  try {
    // If the growth cannot be allocated, the decode fails instead of throwing.
    pcm_.resize(at + static_cast<std::size_t>(take) * frameBytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::uint8_t* out = pcm_.data() + at;
  const auto first = static_cast<std::size_t>(drop);
  const auto frames = static_cast<unsigned>(take);
  const std::size_t step = planar_ ? 1 : channels_;
  // Pointers past the dropped samples of each plane (or of the one interleaved plane).
  const void* planes[64];
  const unsigned planeCount = planar_ ? std::min(channels_, 64u) : 1;
  // planes holds 64 pointers, so a planar frame with more channels fails.
  if (planar_ && channels_ > 64) return false;
  switch (kind_) {
    case Kind::Int16:
      for (unsigned c = 0; c < planeCount; ++c) {
        // first * step skips the dropped frames; in interleaved data each frame takes channels_
        // samples.
        planes[c] = reinterpret_cast<const std::int16_t*>(frame_->extended_data[c]) + first * step;
      }
      for (unsigned i = 0; i < frames; ++i) {
        for (unsigned c = 0; c < channels_; ++c) {
          const std::int16_t v = planar_ ? static_cast<const std::int16_t*>(planes[c])[i]
                                         : static_cast<const std::int16_t*>(planes[0])[i * channels_ + c];
          put<2>(out, static_cast<std::uint16_t>(v));
          out += 2;
        }
      }
      break;
    case Kind::Unsigned8:
      for (unsigned c = 0; c < planeCount; ++c) planes[c] = frame_->extended_data[c] + first * step;
      for (unsigned i = 0; i < frames; ++i) {
        for (unsigned c = 0; c < channels_; ++c) {
          const std::uint8_t v = planar_ ? static_cast<const std::uint8_t*>(planes[c])[i]
                                         : static_cast<const std::uint8_t*>(planes[0])[i * channels_ + c];
          // Example: 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
          put<2>(out, static_cast<std::uint32_t>((v - 128) * 256));
          out += 2;
        }
      }
      break;
    case Kind::Int32: {
      for (unsigned c = 0; c < planeCount; ++c) {
        planes[c] = reinterpret_cast<const std::int32_t*>(frame_->extended_data[c]) + first * step;
      }
      const auto* p = reinterpret_cast<const std::int32_t* const*>(planes);
      if (bits_ == 16)
        convertInt32<2>(p, planar_, channels_, frames, shift_, out);
      else if (bits_ == 24)
        convertInt32<3>(p, planar_, channels_, frames, shift_, out);
      else
        convertInt32<4>(p, planar_, channels_, frames, shift_, out);
      break;
    }
    case Kind::Float:
      for (unsigned c = 0; c < planeCount; ++c) {
        planes[c] = reinterpret_cast<const float*>(frame_->extended_data[c]) + first * step;
      }
      convertFloatTo(reinterpret_cast<const float* const*>(planes), planar_, channels_, frames, bits_, out);
      break;
    case Kind::Double:
      for (unsigned c = 0; c < planeCount; ++c) {
        planes[c] = reinterpret_cast<const double*>(frame_->extended_data[c]) + first * step;
      }
      convertFloatTo(reinterpret_cast<const double* const*>(planes), planar_, channels_, frames, bits_, out);
      break;
  }
  // produced_ is what the cap check and the next seek compare against.
  produced_ += static_cast<std::uint64_t>(take);
  if (capped_ && produced_ >= totalFrames_) ended_ = true;
  return true;
}

bool AvStream::seekToFrame(std::uint64_t target) {
  // Buffered samples are dropped first, so pcm() holds only audio from the target on.
  pcm_.clear();
  if (!originKnown_ && target == 0) return true;  // nothing decoded yet: already there
  // A seek before any decoding (a track that starts inside the file) needs to
  // know where the file's frame 0 lies: the stream's start, else the first
  // decoded frame's.
  if (!originKnown_ && trimmed_ && format_->streams[index_]->start_time != AV_NOPTS_VALUE) learnOrigin(0);
  if (!originKnown_) {
    // Otherwise frames are decoded until one has a timestamp, and their samples are thrown away.
    while (!originKnown_ && !ended_) {
      if (!decodeNext()) return false;
    }
    pcm_.clear();
    if (!originKnown_) return false;
  }
  // Lossy decoders need some audio before the target to settle.
  const std::int64_t preroll = lossy_ ? sampleRate_ / 5 : 0;
  const std::int64_t wanted =
      std::max<std::int64_t>(static_cast<std::int64_t>(target) - preroll, 0) + origin_ + priming_;
  const AVStream* stream = format_->streams[index_];
  const AVRational tb = stream->time_base;
  // Frames are turned back into time-base ticks, rounding down; in {1, 48000} at 48000 Hz, 38712
  // frames are 38712 ticks.
  const std::int64_t ts =
      tb.num == 0
          ? 0
          : static_cast<std::int64_t>(static_cast<Wide>(wanted) * tb.den / (static_cast<Wide>(tb.num) * sampleRate_));
  // With the upper bound at ts, the demuxer lands at or before the wanted time, and the flush
  // clears the decoder's old state.
  if (api_->seekFile(format_, index_, INT64_MIN, ts, ts, 0) < 0) return false;
  api_->flushBuffers(codec_);
  pendingPacket_ = false;
  draining_ = false;
  ended_ = false;
  // Seek mode makes appendFrame drop the preroll and anything else before the target.
  seeking_ = true;
  seekTarget_ = static_cast<std::int64_t>(target);
  return true;
}
