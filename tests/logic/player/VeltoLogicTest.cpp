// SPDX-License-Identifier: GPL-3.0-or-later
// The player logic end to end: the real engine module, decoder host and
// plug-ins, playing on the virtual device.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>

#include "LogicHarness.h"
#include "engine/CaptureFile.h"
#include "errors/ErrorReason.h"
#include "fixtures/aiff/AiffWriter.h"
#include "logic/PlayState.h"

namespace {

using namespace logictest;
using Kind = PostedListener::Message::Kind;
using History = std::vector<PostedListener::Message>;

// The "@CAPTURE@" marker becomes the harness's capture folder, so tests can count the capture
// files the virtual device leaves. The clock runs in real time for tests whose checks depend on
// timing.
const char* kRealTime = "[Quelda Virtual Driver]\ncapture = @CAPTURE@\n";
// Same device and capture folder, but with the fast clock, for tests whose checks do not wait on
// real-time playback.
const char* kFast = "[Quelda Virtual Driver]\nclock = fast\ncapture = @CAPTURE@\n";
constexpr const char* kVirtual = "Quelda Virtual Driver";

// The path and its extension stay as they were, so the entry stays listed, but the contents no
// longer read as audio.
void corrupt(const std::string& path) {
  const std::string junk = "RIFF....WAVEjunkjunkjunk";
  fixtures::writeFile(path, {junk.begin(), junk.end()});
}

// Returns a predicate for pumpUntil. `state` and `index` are captured by value, so the lambda
// outlives this call. With the default index, a state report for any entry matches.
auto stateSeen(int state, int index = -2) {
  return [=](const History& h) {
    return std::any_of(h.begin(), h.end(), [&](const auto& m) { return isState(m, state, index); });
  };
}

// Returns h.size() when nothing matches from `from` on. Callers test presence with `< size()`, and
// an ordering check fails when the later event is absent.
std::size_t firstIndexOf(const History& h, const std::function<bool(const PostedListener::Message&)>& match,
                         std::size_t from = 0) {
  for (std::size_t i = from; i < h.size(); ++i) {
    if (match(h[i])) return i;
  }
  return h.size();
}

// A module name that cannot be loaded makes initialize fail. Every later call then returns its
// failure value, and nothing is posted to the listener.
TEST(VeltoLogic, WithoutTheEngineModuleNothingPlaysAndNothingIsReported) {
  VeltoLogic::Environment environment;
  environment.engineModule = "NoSuchEngine.so";
  VeltoLogic logic(environment);
  auto listener = std::make_shared<PostedListener>();
  EXPECT_FALSE(logic.initialize());
  logic.setListener(listener);
  std::vector<TrackInfo> out;
  EXPECT_FALSE(logic.addFiles(out, {"/tmp/a.wav"}, -1));
  EXPECT_FALSE(logic.play(0));
  EXPECT_FALSE(logic.preloadNext(nullptr));
  EXPECT_EQ(logic.getCDDrive(), '-');
  EXPECT_EQ(logic.getDriverNames(nullptr, 0), 0);
  PostedListener::Message m;
  // A zero wait makes take return at once, so this only checks that nothing is already queued.
  EXPECT_FALSE(listener->take(m, std::chrono::milliseconds(0)));
}

TEST(VeltoLogic, AddFilesTakesKnownExtensionsOnly) {
  LogicHarness h(kFast);
  const std::string upper = h.wave("LOUD.WAV", 44100, 2, 1000, 1);
  const std::string aifc = h.dir().file("c.AIFC");
  fixtures::writeFile(aifc, fixtures::aiff::simple(2, 48000, 16, std::vector<std::uint8_t>(4000, 1), "NONE"));
  // Upper-case "WAV" and "AIFC" are both listed, so extension matching ignores case. The text file
  // and the extensionless name are never created and are not listed.
  const auto out = h.add({upper, h.dir().file("notes.txt"), aifc, h.dir().file("noextension")});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].path, upper);
  EXPECT_EQ(out[1].path, aifc);
  // The formats arrive from the background read, possibly in several batches.
  ASSERT_TRUE(h.pumpUntil([](const History& m) {
    return std::any_of(m.begin(), m.end(), [](const auto& x) { return x.kind == Kind::TracksParsed; });
  }));
  std::map<int, TrackInfo> read;
  // Up to 100 rounds with a 50 ms pump between them, because the two rows can arrive in separate
  // TracksParsed batches.
  for (int round = 0; round < 100 && read.size() < 2; ++round) {
    std::vector<std::pair<int, TrackInfo>> parsed;
    h.logic().takeParsedTracks(parsed);
    for (auto& [index, track] : parsed) read[index] = track;
    if (read.size() < 2) h.pumpFor(50);
  }
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].format.sampleRate, 44100u);
  EXPECT_GT(read[0].duration, 0.0);
  EXPECT_EQ(read[1].format.sampleRate, 48000u);
  h.pumpFor(50);
  const auto errors = h.errors();
  // Two NotPlayable reports are expected, matching the two inputs that were not listed.
  EXPECT_EQ(std::count(errors.begin(), errors.end(), PlayerErrors::NotPlayable), 2);
  // Backslashes split names just as forward slashes do, even mixed in one path.
  EXPECT_EQ(h.logic().getFileName("C:\\music\\a.wav"), "a.wav");
  EXPECT_EQ(h.logic().getFileName("C:\\mixed/b.wav"), "b.wav");
}

// A cue sheet adds its tracks with their text and ranges, refused tracks
// are reported under the sheet's words, and a saved list opens to the same
// entries.
TEST(VeltoLogic, CueSheetTracksAreEntriesThatSurviveAPlaylistFile) {
  LogicHarness h(kFast);
  // Two seconds of audio: 88200 frames at 44100 Hz.
  h.wave("disc.wav", 44100, 2, 44100 * 2, 1);
  const std::string sheet = h.dir().file("disc.cue");
  const std::string text =
      "PERFORMER \"Band\"\nFILE \"disc.wav\" WAVE\n"
      "TRACK 01 AUDIO\n TITLE \"First\"\n INDEX 01 00:00:00\n"
      "TRACK 02 AUDIO\n TITLE \"Second\"\n PERFORMER \"Guest\"\n INDEX 01 00:01:13\n"
      "TRACK 03 AUDIO\n INDEX 01 00:02:00\n";
  fixtures::writeFile(sheet, {text.begin(), text.end()});
  const auto out = h.add({sheet});
  ASSERT_EQ(out.size(), 2u);
  // Track 01 has no performer of its own and takes the sheet-level "Band". Track 02 keeps its own
  // "Guest".
  EXPECT_EQ(out[0].title, "First");
  EXPECT_EQ(out[0].artist, "Band");
  EXPECT_EQ(out[1].title, "Second");
  EXPECT_EQ(out[1].artist, "Guest");
  // INDEX 00:01:13 is one second plus 13 CD frames, which is 88 CD frames. At 588 sample frames
  // each (44100 / 75), track 02 starts at frame 51744.
  EXPECT_EQ(out[1].firstFrame, 88u * 588);
  // Track 03's index, 00:02:00, is frame 88200, the file's end. Track 03 is refused, so track 02
  // runs to the end of the file.
  EXPECT_EQ(out[1].endFrame, 88200u);
  // (88200 - 51744) / 44100 = 36456 / 44100, about 0.827 s.
  EXPECT_DOUBLE_EQ(out[1].duration, (88200.0 - 88 * 588) / 44100);
  ASSERT_TRUE(h.pumpUntil([](const History& hist) {
    return std::any_of(hist.begin(), hist.end(), [](const auto& m) { return m.kind == Kind::Error; });
  }));
  EXPECT_EQ(h.errors(), std::vector<std::uint32_t>{PlayerErrors::CueTrackRefused});
  // The refusal names the sheet, the line of the TRACK 03 statement and the audio file, instead of
  // a single path.
  EXPECT_EQ(h.errorPaths(),
            std::vector<std::string>{sheet + ", line 10: track 03 starts past the end of \"disc.wav\""});

  const std::string list = h.dir().file("list.ppl");
  // Saving and reopening must keep each entry's text and its frame range, not only its path.
  ASSERT_TRUE(h.logic().savePlaylist(list.c_str()));
  std::vector<TrackInfo> opened;
  ASSERT_TRUE(h.logic().openPlaylist(opened, list.c_str()));
  ASSERT_EQ(opened.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(opened[i].path, out[i].path);
    EXPECT_EQ(opened[i].title, out[i].title);
    EXPECT_EQ(opened[i].artist, out[i].artist);
    EXPECT_EQ(opened[i].firstFrame, out[i].firstFrame);
    EXPECT_EQ(opened[i].endFrame, out[i].endFrame);
    // As stored: the playlist keeps six decimals until the file is read again.
    EXPECT_NEAR(opened[i].duration, out[i].duration, 1e-6);
  }
}

TEST(VeltoLogic, DeviceCheckRefusesAnUnknownDevice) {
  LogicHarness h(kFast);
  h.add({h.wave("a.wav", 44100, 2, 1000, 1)});
  // A driver name missing from the test's registry. The device check refuses it before any device
  // opens, so no capture folder appears.
  h.logic().setConfig("Orvane ASIO USB Driver 2", false, DsdOutput::Dop, 0);
  EXPECT_FALSE(h.logic().play(0));
  h.pumpFor(50);
  EXPECT_EQ(h.errors(), (std::vector<std::uint32_t>{makeErrorCode(0, DeviceErrors::DeviceNotPresent)}));
  EXPECT_EQ(h.logic().getPlayState(), PlayState::None);
  EXPECT_FALSE(std::filesystem::exists(h.captureDir()));
}

TEST(VeltoLogic, PlaylistWhereEveryFileFailsEndsStoppedWithSkipMarksCleared) {
  LogicHarness h(kFast);
  std::vector<std::string> paths;
  for (int i = 0; i < 3; ++i) paths.push_back(h.wave("f" + std::to_string(i) + ".wav", 44100, 2, 1000, i));
  h.add(paths);
  h.logic().setConfig(kVirtual, false, DsdOutput::Dop, 0);
  // The list plays while the files are sound. The files are damaged only after the stop, so all
  // three stay listed and every entry is tried on the next play.
  ASSERT_TRUE(h.logic().play(0));
  ASSERT_TRUE(h.logic().stop());
  for (const auto& p : paths) corrupt(p);
  EXPECT_FALSE(h.logic().play(0));
  EXPECT_EQ(h.logic().getPlayState(), PlayState::Stopped);
  // After every entry fails, no skip mark is left on any entry.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(h.logic().isSkipped(i));
  h.pumpFor(50);
  EXPECT_GE(h.errors().size(), 3u);  // one per file tried
}

TEST(VeltoLogic, PausedSeekResumesAtTheNewSecond) {
  LogicHarness h(kRealTime);
  // A four-second file, so a seek to 2 s stays inside it.
  h.add({h.wave("long.wav", 44100, 2, 44100 * 4, 3)});
  h.logic().setConfig(kVirtual, false, DsdOutput::Dop, 0);
  ASSERT_TRUE(h.logic().play(0));
  h.pumpFor(200);
  ASSERT_TRUE(h.logic().pause());
  EXPECT_EQ(h.logic().getPlayState(), PlayState::Paused);
  // Seeking while paused keeps the paused state and moves the reported time straight to the new
  // second.
  ASSERT_TRUE(h.logic().seek(2));
  EXPECT_EQ(h.logic().getPlayState(), PlayState::Paused);
  EXPECT_EQ(h.logic().getPlayTime(), 2u);
  h.pumpFor(200);
  // Only PlayTime reports posted after this point count, so a time reported before the pause
  // cannot satisfy the check.
  const std::size_t resumedAt = h.history().size();
  ASSERT_TRUE(h.logic().play(0));
  EXPECT_EQ(h.logic().getPlayState(), PlayState::Playing);
  ASSERT_TRUE(h.pumpUntil([&](const History& hist) {
    return firstIndexOf(
               hist, [](const auto& m) { return m.kind == Kind::PlayTime; }, resumedAt) < hist.size();
  }));
  const auto& first = h.history()[firstIndexOf(
      h.history(), [](const auto& m) { return m.kind == Kind::PlayTime; }, resumedAt)];
  EXPECT_GE(first.value, 2u);
  // The first time reported after resuming must be 2 or 3.
  EXPECT_LE(first.value, 3u);
}

TEST(VeltoLogic, PreviousRestartsTheTrackFromThreeSecondsOnElseGoesBack) {
  LogicHarness h(kRealTime);
  h.add({h.wave("a.wav", 44100, 2, 44100, 1), h.wave("b.wav", 44100, 2, 44100, 2)});
  h.logic().setConfig(kVirtual, false, DsdOutput::Dop, 0);
  ASSERT_TRUE(h.logic().play(1));
  ASSERT_TRUE(h.logic().pause());
  ASSERT_TRUE(h.logic().seek(3));
  // At 3 s, previous restarts the current entry, keeps it paused and resets the time to zero.
  ASSERT_TRUE(h.logic().previous());
  EXPECT_EQ(h.logic().getCurrentIndex(), 1);
  EXPECT_EQ(h.logic().getPlayState(), PlayState::Paused);
  EXPECT_EQ(h.logic().getPlayTime(), 0u);

  ASSERT_TRUE(h.logic().seek(2));
  // Below three seconds, previous moves to the entry before and plays it.
  ASSERT_TRUE(h.logic().previous());
  EXPECT_EQ(h.logic().getCurrentIndex(), 0);
  EXPECT_EQ(h.logic().getPlayState(), PlayState::Playing);
}

// B fails while it is being preloaded; the failure shows when playback passes
// it, and the joined run goes on with C.
TEST(VeltoLogic, PreloadFailureIsShownWhenPlaybackReachesTheEntry) {
  LogicHarness h(kRealTime);
  const std::string b = h.wave("b.wav", 44100, 2, 4410, 2);
  // A is 0.6 s (26460 frames), B 0.1 s and C 0.2 s. B is damaged only after it is listed, so the
  // failure is found when B is preloaded.
  h.add({h.wave("a.wav", 44100, 2, 26460, 1), b, h.wave("c.wav", 44100, 2, 8820, 3)});
  corrupt(b);
  h.logic().setConfig(kVirtual, false, DsdOutput::Dop, 0);
  ASSERT_TRUE(h.logic().play(0));
  ASSERT_TRUE(h.pumpUntil([](const History& hist) {
    return std::any_of(hist.begin(), hist.end(), [](const auto& m) { return m.kind == Kind::PreloadRequest; });
  }));
  // Pumping 100 ms after the preload request gives a failed preload time to be answered, to show
  // that its error is not posted while A plays.
  h.pumpFor(100);
  EXPECT_TRUE(h.errors().empty());  // held back while A plays
  // Waits until C, entry 2, has started, meaning playback passed B.
  ASSERT_TRUE(h.pumpUntil(stateSeen(PlayState::Started, 2)));
  EXPECT_TRUE(h.logic().isSkipped(1));
  const auto& hist = h.history();
  const std::size_t started = firstIndexOf(hist, [](const auto& m) { return isState(m, PlayState::Started, 2); });
  ASSERT_GE(started, 1u);
  // Shown by the time playback reaches C; other threads' posts may land between.
  const std::size_t error = firstIndexOf(hist, [](const auto& m) { return m.kind == Kind::Error; });
  EXPECT_LT(error, started);
  ASSERT_EQ(h.errors().size(), 1u);
  EXPECT_NE(h.errors()[0], 0u);

  ASSERT_TRUE(h.pumpUntil(stateSeen(PlayState::Stopped)));
  EXPECT_FALSE(h.logic().isSkipped(1));
  // A single capture file means A and C played in one device session, with B left out of the join.
  EXPECT_EQ(enginetest::captures(h.captureDir()).size(), 1u);  // A and C joined
}

// Expand to RAM: the next track loads while the first plays and joins it in
// the same device session; only the load the device waited for is reported.
TEST(VeltoLogic, ExpandToRamLoadsTheNextTrackWhilePlayingAndJoinsIt) {
  LogicHarness h(kFast);
  h.add({h.wave("a.wav", 44100, 2, 8000, 1), h.wave("b.wav", 44100, 2, 8000, 2)});
  // The second argument turns Expand to RAM on.
  h.logic().setConfig(kVirtual, true, DsdOutput::Dop, 64);
  ASSERT_TRUE(h.logic().play(0));
  // Waits for entry 1 to start and for a Stopped report after it, so both tracks have played
  // through.
  ASSERT_TRUE(h.pumpUntil([](const History& hist) {
    const auto second = firstIndexOf(hist, [](const auto& m) { return isState(m, PlayState::Started, 1); });
    return firstIndexOf(
               hist, [](const auto& m) { return isState(m, PlayState::Stopped); }, second) < hist.size();
  }));
  // Exactly one RamLoadCompleted report, although each track is loaded.
  EXPECT_EQ(h.count(Kind::RamLoadCompleted), 1);
  EXPECT_EQ(h.count(Kind::PlaylistEnd), 1);
  EXPECT_GE(h.count(Kind::PreloadRequest), 1);
  EXPECT_EQ(h.logic().getPlayState(), PlayState::Stopped);
  EXPECT_EQ(enginetest::captures(h.captureDir()).size(), 1u);  // one device session for both
  EXPECT_TRUE(h.errors().empty());
}

// In Expand to RAM mode an entry that cannot be read is reported under its
// own name, whether it is met when play starts or when the track before it
// ends: a posted error is shown after the logic has moved on to the next entry.
TEST(VeltoLogic, ExpandToRamReportsAnUnreadableEntryUnderItsOwnName) {
  // Starting at 0 meets B when A ends. Starting at 1 meets B as play starts. Both paths must name
  // B.
  for (const int first : {0, 1}) {
    LogicHarness h(kFast);
    const std::string a = h.wave("a.wav", 44100, 2, 4000, 1);
    const std::string b = h.wave("b.wav", 44100, 2, 4000, 2);
    const std::string c = h.wave("c.wav", 44100, 2, 4000, 3);
    h.add({a, b, c});
    corrupt(b);
    h.logic().setConfig(kVirtual, true, DsdOutput::Dop, 64);
    ASSERT_TRUE(h.logic().play(first));
    // Until playback has stopped after reaching c.
    ASSERT_TRUE(h.pumpUntil([](const History& hist) {
      const auto atC = firstIndexOf(hist, [](const auto& m) { return isState(m, PlayState::Playing, 2); });
      return firstIndexOf(
                 hist, [](const auto& m) { return isState(m, PlayState::Stopped); }, atC) < hist.size();
    })) << "from "
        << first;
    ASSERT_EQ(h.errors().size(), 1u) << "from " << first;
    EXPECT_EQ(h.errorPaths(), std::vector<std::string>{b}) << "from " << first;
  }
}

// Unplugged while playing: playback stops with the device named, unless the
// device check is off (a device that discovery does not know plays on).
class UnpluggedDevice : public ::testing::TestWithParam<bool> {};

TEST_P(UnpluggedDevice, StopsPlaybackAndNamesTheDeviceUnlessTheCheckIsOff) {
  const bool check = GetParam();
  // A registry with one driver on the virtual backend, and a device table pairing a product name
  // with that driver.
  LogicHarness h("[Test DAC Driver]\nbackend = virtual\n", "Quelda Test DAC = Test DAC Driver\n");
  // The parameter switches the device check on or off. INSTANTIATE_TEST_SUITE_P runs the test with
  // both values.
  h.logic().setDeviceCheck(check);
  const std::string root = h.systemRoot();
  // A fake USB device and sound card are built under the harness's system root: the card's device
  // link points at the USB interface, whose parent holds the product name the device table
  // matches.
  const std::string usb = root + "/sys/devices/usb1/1-1";
  std::filesystem::create_directories(usb + "/1-1:1.0");
  std::filesystem::create_directories(root + "/sys/class/sound/card1");
  std::filesystem::create_directories(root + "/proc/asound/card1");
  std::filesystem::create_directory_symlink("../../../devices/usb1/1-1/1-1:1.0",
                                            root + "/sys/class/sound/card1/device");
  const auto write = [](const std::string& path, const std::string& s) {
    fixtures::writeFile(path, {s.begin(), s.end()});
  };
  write(usb + "/product", "Quelda Test DAC\n");
  write(root + "/proc/asound/card1/usbid", "1234:5678\n");
  write(root + "/proc/asound/cards", " 1 [DAC            ]: USB-Audio - Test DAC\n                      x\n");

  h.add({h.wave("a.wav", 44100, 2, 44100 * 2, 1)});
  h.logic().setConfig("Test DAC Driver", false, DsdOutput::Dop, 0);
  ASSERT_TRUE(h.logic().play(0));
  std::array<std::array<char, 32>, 10> buffers{};
  std::array<char*, 10> names{};
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = buffers[i].data();
  int count = 0;
  // While the card is present, both the registry's driver and the virtual driver are listed, and
  // the call returns false.
  EXPECT_FALSE(h.logic().getDeviceList(names.data(), 10, &count, false));
  EXPECT_EQ(count, 2);
  EXPECT_STREQ(names[0], "Test DAC Driver");
  EXPECT_STREQ(names[1], "Quelda Virtual Driver");

  // Rewriting the card list with no cards stands for unplugging the device. The next listing drops
  // the driver and returns true.
  write(root + "/proc/asound/cards", "--- no soundcards ---\n");
  EXPECT_TRUE(h.logic().getDeviceList(names.data(), 10, &count, false));
  EXPECT_EQ(count, 1);
  // The pump gives the DeviceGone report time to arrive before the state and errors are checked.
  h.pumpFor(50);
  if (!check) {
    EXPECT_EQ(h.logic().getPlayState(), PlayState::Playing);
    EXPECT_TRUE(h.errors().empty());
    return;
  }
  EXPECT_EQ(h.logic().getPlayState(), PlayState::Stopped);
  EXPECT_EQ(h.errors(), (std::vector<std::uint32_t>{PlayerErrors::DeviceGone}));
  EXPECT_NE(h.logic().getDeviceErrorDetail().find("Test DAC Driver"), std::string::npos);
  // The device check now refuses it, saying which chosen device is missing.
  EXPECT_FALSE(h.logic().play(0));
  h.pumpFor(50);
  const std::uint32_t missing = makeErrorCode(0, DeviceErrors::DeviceNotPresent);
  EXPECT_EQ(h.errors(), (std::vector<std::uint32_t>{PlayerErrors::DeviceGone, missing}));
  EXPECT_EQ(errors::errorHeadOf(missing), errors::ErrorHead::DeviceMissing);
  EXPECT_NE(h.logic().getDeviceErrorDetail().find("Test DAC Driver"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(DeviceCheck, UnpluggedDevice, ::testing::Bool());

}  // namespace
