// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace platform {

// The libavformat, libavcodec and libavutil entry points our decoders and the
// DSD converter use, typed from the headers we were built against.
struct AvApi {
  // libavformat: filled by avFormatApi() only.
  decltype(&avformat_open_input) openInput = nullptr;
  decltype(&avformat_find_stream_info) findStreamInfo = nullptr;
  decltype(&avformat_close_input) closeInput = nullptr;
  decltype(&av_find_best_stream) findBestStream = nullptr;
  decltype(&av_read_frame) readFrame = nullptr;
  decltype(&avformat_seek_file) seekFile = nullptr;
  // libavcodec and libavutil.
  decltype(&avcodec_find_decoder) findDecoder = nullptr;
  decltype(&avcodec_alloc_context3) allocContext = nullptr;
  decltype(&avcodec_free_context) freeContext = nullptr;
  decltype(&avcodec_parameters_to_context) parametersToContext = nullptr;
  decltype(&avcodec_open2) open = nullptr;
  decltype(&avcodec_send_packet) sendPacket = nullptr;
  decltype(&avcodec_receive_frame) receiveFrame = nullptr;
  decltype(&avcodec_flush_buffers) flushBuffers = nullptr;
  decltype(&av_packet_alloc) packetAlloc = nullptr;
  decltype(&av_packet_free) packetFree = nullptr;
  decltype(&av_packet_unref) packetUnref = nullptr;
  decltype(&av_new_packet) newPacket = nullptr;
  decltype(&av_frame_alloc) frameAlloc = nullptr;
  decltype(&av_frame_free) frameFree = nullptr;
  decltype(&av_frame_unref) frameUnref = nullptr;
  decltype(&av_mallocz) mallocz = nullptr;
  decltype(&av_dict_get) dictGet = nullptr;
  decltype(&av_dict_set) dictSet = nullptr;
  decltype(&av_dict_free) dictFree = nullptr;
  decltype(&av_log_set_level) logSetLevel = nullptr;
};

// Both load on the first call, once per module, and give null when a library
// or entry point is missing (the debug output says which).
// libavcodec and libavutil only; libavformat is not opened.
const AvApi* avCodecApi();
// All three.
const AvApi* avFormatApi();

}  // namespace platform
