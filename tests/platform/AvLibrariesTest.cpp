// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "platform/av/AvApi.h"
#include "platform/av/AvLibraries.h"

namespace {

// Each member's type comes from the library's own declaration through decltype, so a bound pointer
// is called with the real signature.
struct UtilApi {
  decltype(&avutil_version) version = nullptr;
  decltype(&av_log_get_level) logLevel = nullptr;
};

TEST(AvLibraries, MissingLibraryOrSymbolIsNamed) {
  std::string error;
  // A library that cannot be opened gives null, and the error text names that library.
  EXPECT_EQ(platform::avSymbol("libquelda-absent.so.0", "avutil_version", error), nullptr);
  EXPECT_NE(error.find("libquelda-absent.so.0"), std::string::npos) << error;

  error.clear();
  // The library opens but the symbol is absent. The error names both the library and the symbol.
  EXPECT_EQ(platform::avSymbol(platform::kAvUtilLibrary, "av_quelda_absent", error), nullptr);
  EXPECT_NE(error.find(platform::kAvUtilLibrary), std::string::npos) << error;
  EXPECT_NE(error.find("av_quelda_absent"), std::string::npos) << error;
}

TEST(AvLibraries, TableFillsEveryMemberOrFailsAtTheMissingRow) {
  using platform::avEntry;
  constexpr platform::AvEntry<UtilApi> complete[] = {
      avEntry<&UtilApi::version>(platform::kAvUtilLibrary, "avutil_version"),
      avEntry<&UtilApi::logLevel>(platform::kAvUtilLibrary, "av_log_get_level"),
  };
  UtilApi api;
  std::string error;
  // Binding reports failure through its return value, with the reason left in `error`.
  ASSERT_TRUE(platform::bindAvEntries<UtilApi>(complete, api, error)) << error;
  // Each member holds the function it is named for: the version is the one
  // the headers promise, and the log level is what av_log_get_level reports.
  EXPECT_EQ(AV_VERSION_MAJOR(api.version()), LIBAVUTIL_VERSION_MAJOR);
  EXPECT_GE(api.logLevel(), AV_LOG_QUIET);

  // The first row names a symbol the library lacks, while the second row is valid.
  constexpr platform::AvEntry<UtilApi> broken[] = {
      avEntry<&UtilApi::version>(platform::kAvUtilLibrary, "av_quelda_absent"),
      avEntry<&UtilApi::logLevel>(platform::kAvUtilLibrary, "av_log_get_level"),
  };
  UtilApi partial;
  EXPECT_FALSE(platform::bindAvEntries<UtilApi>(broken, partial, error));
  EXPECT_NE(error.find("av_quelda_absent"), std::string::npos) << error;
  // The valid second row stays null, so binding stops at the failing row instead of filling the
  // rows after it.
  EXPECT_EQ(partial.logLevel, nullptr);
}

TEST(AvLibraries, CodecAndFormatLoadsFillTheirRowsOnce) {
  const platform::AvApi* codec = platform::avCodecApi();
  ASSERT_NE(codec, nullptr);
  // A second call returns the same table, so the codec load happens once.
  EXPECT_EQ(platform::avCodecApi(), codec);
  EXPECT_NE(codec->findDecoder(AV_CODEC_ID_ALAC), nullptr);
  // The codec-only load leaves libavformat alone.
  EXPECT_EQ(codec->openInput, nullptr);
  AVFrame* frame = codec->frameAlloc();
  ASSERT_NE(frame, nullptr);
  // frameFree takes the pointer's address and sets it to null after freeing.
  codec->frameFree(&frame);
  EXPECT_EQ(frame, nullptr);

  const platform::AvApi* format = platform::avFormatApi();
  ASSERT_NE(format, nullptr);
  EXPECT_EQ(platform::avFormatApi(), format);
  // The format table carries the same decoder lookup as the codec table.
  EXPECT_EQ(format->findDecoder, codec->findDecoder);
  AVFormatContext* context = nullptr;
  // Opening a missing path returns a negative error and leaves the context null, so there is
  // nothing to close.
  EXPECT_LT(format->openInput(&context, "/nonexistent/quelda.wav", nullptr, nullptr), 0);
  EXPECT_EQ(context, nullptr);
}

}  // namespace
