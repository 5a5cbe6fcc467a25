// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/av/AvApi.h"

#include <span>
#include <string>

#include "platform/av/AvLibraries.h"

namespace platform {
namespace {

constexpr const char* kFormat = kAvFormatLibrary;
constexpr const char* kCodec = kAvCodecLibrary;
constexpr const char* kUtil = kAvUtilLibrary;

// libavformat's rows first: the codec-only load takes the rest.
constexpr std::size_t kFormatRows = 6;
constexpr AvEntry<AvApi> kEntries[] = {
    avEntry<&AvApi::openInput>(kFormat, "avformat_open_input"),
    avEntry<&AvApi::findStreamInfo>(kFormat, "avformat_find_stream_info"),
    avEntry<&AvApi::closeInput>(kFormat, "avformat_close_input"),
    avEntry<&AvApi::findBestStream>(kFormat, "av_find_best_stream"),
    avEntry<&AvApi::readFrame>(kFormat, "av_read_frame"),
    avEntry<&AvApi::seekFile>(kFormat, "avformat_seek_file"),
    avEntry<&AvApi::findDecoder>(kCodec, "avcodec_find_decoder"),
    avEntry<&AvApi::allocContext>(kCodec, "avcodec_alloc_context3"),
    avEntry<&AvApi::freeContext>(kCodec, "avcodec_free_context"),
    avEntry<&AvApi::parametersToContext>(kCodec, "avcodec_parameters_to_context"),
    avEntry<&AvApi::open>(kCodec, "avcodec_open2"),
    avEntry<&AvApi::sendPacket>(kCodec, "avcodec_send_packet"),
    avEntry<&AvApi::receiveFrame>(kCodec, "avcodec_receive_frame"),
    avEntry<&AvApi::flushBuffers>(kCodec, "avcodec_flush_buffers"),
    avEntry<&AvApi::packetAlloc>(kCodec, "av_packet_alloc"),
    avEntry<&AvApi::packetFree>(kCodec, "av_packet_free"),
    avEntry<&AvApi::packetUnref>(kCodec, "av_packet_unref"),
    avEntry<&AvApi::newPacket>(kCodec, "av_new_packet"),
    avEntry<&AvApi::frameAlloc>(kUtil, "av_frame_alloc"),
    avEntry<&AvApi::frameFree>(kUtil, "av_frame_free"),
    avEntry<&AvApi::frameUnref>(kUtil, "av_frame_unref"),
    avEntry<&AvApi::mallocz>(kUtil, "av_mallocz"),
    avEntry<&AvApi::dictGet>(kUtil, "av_dict_get"),
    avEntry<&AvApi::dictSet>(kUtil, "av_dict_set"),
    avEntry<&AvApi::dictFree>(kUtil, "av_dict_free"),
    avEntry<&AvApi::logSetLevel>(kUtil, "av_log_set_level"),
};

// The error text from bindAvEntries is dropped. A failed bind shows only as a null result.
const AvApi* bind(AvApi& api, std::span<const AvEntry<AvApi>> rows) {
  std::string error;
  return bindAvEntries(rows, api, error) ? &api : nullptr;
}

}  // namespace

// The function-local statics bind once, on the first call, and C++ makes that initialisation
// thread-safe. Every later call returns the same pointer, null included, with no retry. This AvApi
// is distinct from avFormatApi's, and its libavformat members are never bound here.
const AvApi* avCodecApi() {
  static AvApi api;
  static const AvApi* const loaded = bind(api, std::span(kEntries).subspan(kFormatRows));
  return loaded;
}

const AvApi* avFormatApi() {
  static AvApi api;
  // The full table needs all three libraries, so a missing libavformat fails this load while
  // avCodecApi may still succeed.
  static const AvApi* const loaded = bind(api, kEntries);
  return loaded;
}

}  // namespace platform
