// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "contract/AudioTagInfo.h"
#include "contract/ErrorCode.h"

class IStringConverter;

namespace platform {
class File;
}

// The ID3v2 tag reader the MP3, DSF, DSDIFF and AIFF plug-ins share. The
// caller finds the tag in its own container, positions its open file at the
// first byte of the tag header and calls readTag (or the header reader and the
// walker of its choice). Title, artist, album, album artist, track, disc,
// date, genre and composer are read (their version 2.2 three-letter frames
// too); several values in one frame are joined with "; ". Unsynchronisation
// (of the whole tag or, in version 4, per frame), an extended header, and
// zlib-compressed, grouped or length-prefixed frames are undone; encrypted
// frames are passed over. Results are 0 or the low 24 bits of an
// ErrorCode (InvalidHeader, InvalidTag, OutOfMemory), which the caller reports
// with its own error source. The reader never closes the file and never reads
// past the end of the tag; no buffer it allocates is larger than the tag.
namespace id3v2 {

inline constexpr ErrorCode InvalidTag = ErrorCodes::InvalidTag;

struct TagHeader {
  std::uint32_t majorVersion = 0;
  std::uint32_t revision = 0;
  std::uint32_t tagSize = 0;  // bytes after the 10-byte header
  std::uint8_t flags = 0;     // unsynchronisation 0x80, extended header 0x40
};

// Reads the 10-byte header at the current position and checks it against the
// file size; on 0 the file is positioned right after the header.
ErrorCode readTagHeader(platform::File& file, TagHeader& header);

// Frame walkers: version 3 and 4 frames (10-byte headers) and version 2
// frames (6-byte headers). They start at the current position, right after
// the tag header. Fields converted before an error stay filled.
ErrorCode readFramesV23(const TagHeader& header, audioTagInfo_t& tags, platform::File& file,
                        IStringConverter& converter);
ErrorCode readFramesV22(const TagHeader& header, audioTagInfo_t& tags, platform::File& file,
                        IStringConverter& converter);

// Header, then the walker its major version asks for.
ErrorCode readTag(platform::File& file, audioTagInfo_t& tags, IStringConverter& converter);
// The same with the module's shared converter.
ErrorCode readTag(platform::File& file, audioTagInfo_t& tags);

// Decoders of the size fields, exposed for tests: 7 bits per byte, high bits not masked.
std::uint32_t syncsafeSize(const std::uint8_t* b);
std::uint32_t bigEndian32(const std::uint8_t* b);

}  // namespace id3v2
