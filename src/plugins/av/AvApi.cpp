// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/av/AvApi.h"

#include <dlfcn.h>

extern "C" {
#include <libavutil/macros.h>
}

namespace {

// The dlsym address is cast to the entry's function pointer type; false means the symbol was not
// found.
template <typename T>
bool bind(void* library, const char* name, T& entry) {
  entry = reinterpret_cast<T>(dlsym(library, name));
  return entry != nullptr;
}

AvApi* load() {
  // The major version is the ABI: the one in the headers is the one to open.
  // Never closed: decoders may live until the process ends.
  void* format = dlopen("libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
  void* codec = dlopen("libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
  void* util = dlopen("libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
  // All three libraries are needed; any one that fails to open makes the whole table unavailable.
  if (format == nullptr || codec == nullptr || util == nullptr) return nullptr;
  // Static storage keeps the returned table valid until the process ends.
  static AvApi api;
  // Binding stops at the first missing entry point, and the table is then never returned.
  const bool ok =
      bind(format, "avformat_open_input", api.openInput) &&
      bind(format, "avformat_find_stream_info", api.findStreamInfo) &&
      bind(format, "avformat_close_input", api.closeInput) && bind(format, "av_find_best_stream", api.findBestStream) &&
      bind(format, "av_read_frame", api.readFrame) && bind(format, "avformat_seek_file", api.seekFile) &&
      bind(codec, "avcodec_find_decoder", api.findDecoder) && bind(codec, "avcodec_alloc_context3", api.allocContext) &&
      bind(codec, "avcodec_free_context", api.freeContext) &&
      bind(codec, "avcodec_parameters_to_context", api.parametersToContext) && bind(codec, "avcodec_open2", api.open) &&
      bind(codec, "avcodec_send_packet", api.sendPacket) && bind(codec, "avcodec_receive_frame", api.receiveFrame) &&
      bind(codec, "avcodec_flush_buffers", api.flushBuffers) && bind(codec, "av_packet_alloc", api.packetAlloc) &&
      bind(codec, "av_packet_free", api.packetFree) && bind(codec, "av_packet_unref", api.packetUnref) &&
      bind(util, "av_frame_alloc", api.frameAlloc) && bind(util, "av_frame_free", api.frameFree) &&
      bind(util, "av_frame_unref", api.frameUnref) && bind(util, "av_dict_get", api.dictGet) &&
      bind(util, "av_dict_set", api.dictSet) && bind(util, "av_dict_free", api.dictFree) &&
      bind(util, "av_log_set_level", api.logSetLevel);
  // logSetLevel is called only after every entry point is bound, so it is never null here.
  if (!ok) return nullptr;
  // Damaged files are reported through our own error events, not on stderr.
  api.logSetLevel(AV_LOG_QUIET);
  return &api;
}

}  // namespace

const AvApi* avApi() {
  // load runs once per process, and its result, nullptr included, is reused by every call with no
  // retry.
  static const AvApi* const api = load();
  return api;
}
