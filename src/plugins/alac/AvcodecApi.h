// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

// The few libavcodec and libavutil entry points the ALAC decoder uses,
// loaded on first use rather than with the plug-in: the libraries pull in
// close to a hundred others, and every start of the host loads every plug-in.
struct AvcodecApi {
  decltype(&avcodec_find_decoder) findDecoder = nullptr;
  decltype(&avcodec_alloc_context3) allocContext = nullptr;
  decltype(&avcodec_free_context) freeContext = nullptr;
  decltype(&avcodec_open2) open = nullptr;
  decltype(&avcodec_send_packet) sendPacket = nullptr;
  decltype(&avcodec_receive_frame) receiveFrame = nullptr;
  decltype(&av_packet_alloc) packetAlloc = nullptr;
  decltype(&av_packet_free) packetFree = nullptr;
  decltype(&av_packet_unref) packetUnref = nullptr;
  decltype(&av_new_packet) newPacket = nullptr;
  decltype(&av_frame_alloc) frameAlloc = nullptr;
  decltype(&av_frame_free) frameFree = nullptr;
  decltype(&av_frame_unref) frameUnref = nullptr;
  decltype(&av_mallocz) mallocz = nullptr;
};

// Loaded once per process, from the library versions the plug-in was built
// against; nullptr when they or any entry point cannot be found.
const AvcodecApi* avcodecApi();
