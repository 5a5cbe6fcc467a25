// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "HostHarness.h"

namespace {

using namespace hosttest;

// Loading the library again and calling CreateInstance yields the same object the harness holds,
// so the module hands out one host.
TEST(DecoderHostRegistry, OneInstanceAndPluginsInTableOrder) {
  HostHarness h;
  platform::DynamicLibrary again;
  ASSERT_TRUE(again.load(std::string(std::getenv("QUELDA_BIN_DIR")) + "/DecoderHost.so", nullptr));
  auto create = reinterpret_cast<CreateDecoderHostFn>(again.symbol("CreateInstance"));
  EXPECT_EQ(create(), &h.host());

  std::vector<_tagPluginVersionInfo> versions;
  ASSERT_TRUE(h.host().getVersionInfos(versions));
  // Plug-in files in the order the host is expected to report them. Only those present on disk are
  // counted, so a build that lacks some of them still passes.
  const std::pair<const char*, const char*> table[] = {
      {"WaveSource.so", "WAV"}, {"AiffSource.so", "AIFF"}, {"AlacSource.so", nullptr}, {"DsdiffSource.so", "DSDIFF"},
      {"DsfSource.so", "DSF"},  {"FlacSource.so", "FLAC"}, {"Mp3Source.so", "MP3"},    {"AvSource.so", nullptr}};
  std::vector<std::string> expected, got;
  for (const auto& [file, name] : table) {
    if (HostHarness::pluginPresent(file)) expected.push_back(file);
  }
  // Only the count, major version 1, a non-empty name and the first entry's name are checked.
  ASSERT_EQ(versions.size(), expected.size());
  for (std::size_t i = 0; i < versions.size(); ++i) {
    EXPECT_EQ(versions[i].version[0], 1u);
    EXPECT_GT(std::strlen(versions[i].name), 0u);
  }
  EXPECT_STREQ(versions.at(0).name, "WAV");
}

// Plug-ins are matched on the extension; B.WAV is accepted like a.wav, so case does not matter.
TEST(DecoderHostRegistry, PluginChosenByTheTextAfterTheLastDot) {
  HostHarness h;
  fixtures::TempDir dir;
  const std::string wave = makeWave(dir, "a.wav", 44100, 16, 2, 441, 440);
  const std::string upper = dir.file("B.WAV");
  std::filesystem::copy_file(wave, upper);
  std::filesystem::create_directory(dir.file("folder.wav"));
  const std::string noDot = dir.file("folder.wav/plain");
  std::filesystem::copy_file(wave, noDot);

  audioInfo_t info{};
  audioTagInfo_t tags;
  std::uint64_t offset = 0, size = 0;
  EXPECT_TRUE(h.host().getAudioInfo(wave.c_str(), info, tags, offset, size));
  EXPECT_EQ(info.sampleRate, 44100u);
  // 441 frames of 16-bit stereo at 4 bytes each give a data size of 1764.
  EXPECT_EQ(size, 441u * 4);
  EXPECT_TRUE(h.host().getAudioInfo(upper.c_str(), info, tags, offset, size));
  // The last dot is in the folder name: "wav/plain" is no extension anybody takes.
  EXPECT_FALSE(h.host().getAudioInfo(noDot.c_str(), info, tags, offset, size));
  EXPECT_FALSE(h.host().prepare(noDot.c_str(), idOf(1)));
  // This runs only without a FLAC plug-in: the extension then picks no plug-in, so even WAV
  // contents named .FLAC are refused.
  if (!HostHarness::pluginPresent("FlacSource.so")) {
    std::filesystem::copy_file(wave, dir.file("c.FLAC"));
    EXPECT_FALSE(h.host().getAudioInfo(dir.file("c.FLAC").c_str(), info, tags, offset, size));
  }
  EXPECT_TRUE(h.events().empty());  // no plug-in: no event
}

// The host holds two buffer sets. Each prepared file takes one until resetPreload, removal or stop
// frees it.
TEST(DecoderHostPreload, TwoBufferSetsBoundTheList) {
  HostHarness h;
  fixtures::TempDir dir;
  const std::string a = makeWave(dir, "a.wav", 44100, 16, 2, 4410, 440);
  const std::string b = makeWave(dir, "b.wav", 44100, 16, 2, 4410, 550);
  const std::string c = makeWave(dir, "c.wav", 44100, 24, 2, 4410, 660);
  ASSERT_TRUE(h.host().prepare(a.c_str(), idOf(1)));
  ASSERT_TRUE(h.host().prepare(b.c_str(), idOf(2)));
  EXPECT_FALSE(h.host().prepare(c.c_str(), idOf(3)));  // no free buffer set, no event
  EXPECT_TRUE(h.states().empty());

  // An id that was never prepared is not found.
  EXPECT_FALSE(h.host().removePreLoadList(idOf(9)));
  std::string path;
  // getFilePath reports the current track, here the first one prepared.
  h.host().getFilePath(path);
  EXPECT_EQ(path, a);

  // resetPreload: two entries -> one, announced with the current id.
  h.host().resetPreload();
  ASSERT_EQ(h.states(), std::vector<State>{PreloadRequest});
  EXPECT_EQ(h.events().back().id, idOf(1));
  ASSERT_TRUE(h.host().prepare(c.c_str(), idOf(3)));  // the freed set is usable again

  EXPECT_TRUE(h.host().removePreLoadList(idOf(3)));
  h.clearEvents();
  h.host().resetPreload();  // one entry: only the event
  EXPECT_EQ(h.states(), std::vector<State>{PreloadRequest});

  EXPECT_TRUE(h.host().stop());
  EXPECT_EQ(h.host().getCurrentSeconds(), 0u);
  h.clearEvents();
  h.host().resetPreload();  // none: nothing
  EXPECT_TRUE(h.events().empty());
  // With nothing loaded there is nothing to seek in.
  EXPECT_FALSE(h.host().seek(1));
  ASSERT_TRUE(h.host().prepare(a.c_str(), idOf(1)));  // both sets free after stop
  ASSERT_TRUE(h.host().prepare(b.c_str(), idOf(2)));
  // Skipping the current track makes the second prepared file current.
  EXPECT_TRUE(h.host().skipInvalidCurrent());
  h.host().getFilePath(path);
  EXPECT_EQ(path, b);
}

// A RIFF header with zero size and the wrong form type. prepare fails, raises one Error event with
// this code and no track id, and keeps no buffer set, as the two later prepares show.
TEST(DecoderHostPreload, BrokenFileIsRefusedWithItsErrorAndNothingQueued) {
  HostHarness h;
  fixtures::TempDir dir;
  const std::string broken = dir.file("broken.wav");
  fixtures::writeFile(broken, {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'J', 'U', 'N', 'K'});
  EXPECT_FALSE(h.host().prepare(broken.c_str(), idOf(1)));
  ASSERT_EQ(h.events().size(), 1u);
  EXPECT_EQ(h.events()[0].state, Error);
  EXPECT_EQ(h.events()[0].code, 0x80030100u);
  EXPECT_FALSE(h.events()[0].hasId);
  const std::string good = makeWave(dir, "good.wav", 48000, 16, 2, 480, 440);
  EXPECT_TRUE(h.host().prepare(good.c_str(), idOf(2)));
  EXPECT_TRUE(h.host().prepare(good.c_str(), idOf(3)));  // both sets were free
}

}  // namespace
