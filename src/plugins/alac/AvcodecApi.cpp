// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/alac/AvcodecApi.h"

#include <dlfcn.h>

extern "C" {
#include <libavutil/macros.h>
}

namespace {

// dlsym's address is cast to the exact function pointer type of the entry; a missing symbol gives
// false.
template <typename T>
bool bind(void* library, const char* name, T& entry) {
  entry = reinterpret_cast<T>(dlsym(library, name));
  return entry != nullptr;
}

AvcodecApi* load() {
  // The major version is the ABI: the one in the headers is the one to open.
  // Never closed: decoders may live until the process ends.
  void* codec = dlopen("libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
  void* util = dlopen("libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
  if (codec == nullptr || util == nullptr) return nullptr;
  // The table has static storage, so the pointer returned stays valid for the life of the process.
  static AvcodecApi api;
  // The && chain stops at the first missing symbol; the partly filled table is then not handed
  // out.
  const bool ok =
      bind(codec, "avcodec_find_decoder", api.findDecoder) && bind(codec, "avcodec_alloc_context3", api.allocContext) &&
      bind(codec, "avcodec_free_context", api.freeContext) && bind(codec, "avcodec_open2", api.open) &&
      bind(codec, "avcodec_send_packet", api.sendPacket) && bind(codec, "avcodec_receive_frame", api.receiveFrame) &&
      bind(codec, "av_packet_alloc", api.packetAlloc) && bind(codec, "av_packet_free", api.packetFree) &&
      bind(codec, "av_packet_unref", api.packetUnref) && bind(codec, "av_new_packet", api.newPacket) &&
      bind(util, "av_frame_alloc", api.frameAlloc) && bind(util, "av_frame_free", api.frameFree) &&
      bind(util, "av_frame_unref", api.frameUnref) && bind(util, "av_mallocz", api.mallocz);
  return ok ? &api : nullptr;
}

}  // namespace

const AvcodecApi* avcodecApi() {
  // A function-local static runs load once, even with concurrent first calls; a failure is kept
  // too, so later calls return nullptr without trying again.
  static const AvcodecApi* const api = load();
  return api;
}
