// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QThread>
#include <QUrl>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "fixtures/TempDir.h"
#include "fixtures/wave/WaveWriter.h"

namespace {

// The bus name the program owns. start() waits for it to appear, TearDown waits for it to go, and
// every call and signal match is addressed to it.
const QString kService = QStringLiteral("org.mpris.MediaPlayer2.quelda");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
// MPRIS positions and lengths are in microseconds, so one second is 1,000,000 and a 12 s track
// reports an mpris:length of 12,000,000.
constexpr qlonglong kSecond = 1000000;
// The length of every generated wave. wave() multiplies it by 44100 to get the frame count: 12 ×
// 44100 = 529,200 frames.
constexpr double kTrackSeconds = 12.0;

// Polls `done` until it returns true or the timeout passes. `done` is checked before any waiting,
// so a condition that already holds returns at once. Between polls the event loop runs, which is
// how queued D-Bus signals reach the Recorder slots; without it, `recorder_` would never fill.
bool waitFor(const std::function<bool()>& done, int timeoutMs = 10000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    // Lets pending events, including signals from the bus, run for up to 20 ms before the next
    // check.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
  return true;
}

// The result of running an external program. An exitCode of -1 means it timed out or did not exit
// normally; `output` holds stdout and stderr together.
struct CallResult {
  int exitCode = -1;
  QString output;
};

// The channels are merged so that an error name printed on stderr lands in `output`, where the
// OpenUri test looks for "InvalidArgs". A program still running after 10 s is killed, and a
// default CallResult (exit -1, empty output) is returned.
CallResult runProgram(const QString& program, const QStringList& args) {
  QProcess p;
  // Merged channels put both streams into the single readAll() below.
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  if (!p.waitForFinished(10000)) {
    p.kill();
    p.waitForFinished();
    return {};
  }
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

// A call made the way a user's script makes it, with gdbus.
CallResult gdbusCall(const QString& method, const QStringList& args = {}) {
  // Builds a gdbus call: -d is the destination, -o the object path, -m the method with its
  // interface prefix. Arguments follow in GVariant text form, such as "<true>" for Properties.Set.
  // The gdbus executable path comes from a compile-time string macro.
  QStringList all{QStringLiteral("call"), QStringLiteral("--session"),
                  QStringLiteral("-d"),   kService,
                  QStringLiteral("-o"),   kPath,
                  QStringLiteral("-m"),   method};
  return runProgram(QStringLiteral(QUELDA_GDBUS), all + args);
}

// ... and with dbus-send, which types every argument explicitly.
CallResult dbusSend(const QString& method, const QStringList& args) {
  // With --print-reply, dbus-send waits for the answer, so its exit code shows whether the method
  // returned an error. The method is always prefixed with the Player interface, so only Player
  // methods can be reached this way.
  QStringList all{QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--dest=") + kService,
                  kPath, kPlayer + QLatin1Char('.') + method};
  return runProgram(QStringLiteral("dbus-send"), all + args);
}

// Reads one property through Properties.Get, blocking for up to 5 s. An error reply, a timeout or
// an empty reply gives an invalid QVariant, which later converts to an empty string, 0 or false.
// The Get reply wraps the value in a QDBusVariant, which is unpacked here.
QVariant property(const QString& iface, const QString& name) {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("Get"));
  call << iface << name;
  // A blocking call on the test's own session connection; no event loop is needed for the reply.
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  return reply.arguments().front().value<QDBusVariant>().variant();
}

// The PlaybackStatus string, or empty when the property cannot be read.
QString status() { return property(kPlayer, QStringLiteral("PlaybackStatus")).toString(); }
// The position in microseconds, or 0 when it cannot be read.
qlonglong position() { return property(kPlayer, QStringLiteral("Position")).toLongLong(); }

// A dictionary such as Metadata can arrive still marshalled as a QDBusArgument, which qdbus_cast
// has to decode; a value already unpacked goes through toMap(). asMap handles both, so callers
// need not know which form they got.
QVariantMap asMap(const QVariant& v) {
  return v.canConvert<QDBusArgument>() ? qdbus_cast<QVariantMap>(v.value<QDBusArgument>()) : v.toMap();
}

// The current track's metadata map. It is empty when the property cannot be read.
QVariantMap metadata() { return asMap(property(kPlayer, QStringLiteral("Metadata"))); }

// mpris:trackid is an object path. This gives its path string, or an empty string when the key is
// absent.
QString trackId(const QVariantMap& m) {
  return m.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path();
}
// The current track's xesam:url. It is empty when there is no track, and the Stop step relies on
// that.
QString trackUrl() { return metadata().value(QStringLiteral("xesam:url")).toString(); }

// A minimal .desktop reader. A line in brackets starts a group; key=value lines inside the wanted
// group are collected, split at the first '=' so that the value keeps any later '='. An unreadable
// file or a missing group gives an empty map, so lookups yield an empty string. When a key
// repeats, the later value wins.
std::map<QString, QString> desktopEntries(const QString& group) {
  QFile file(QStringLiteral(QUELDA_SOURCE_DIR "/packaging/quelda.desktop"));
  std::map<QString, QString> entries;
  if (!file.open(QIODevice::ReadOnly)) return entries;
  QString current;
  for (const QString& raw : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
    const QString line = raw.trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      // Removes the first and last characters, turning "[Desktop Action Pause]" into "Desktop
      // Action Pause".
      current = line.mid(1, line.size() - 2);
    } else if (current == group && line.contains(QLatin1Char('='))) {
      const auto eq = line.indexOf(QLatin1Char('='));
      entries[line.left(eq)] = line.mid(eq + 1);
    }
  }
  return entries;
}

}  // namespace

// What the player announces on the bus.
class Recorder : public QObject {
  Q_OBJECT
 public:
  // The position from each Seeked signal, in arrival order. Tests clear it before a seek, so
  // front() is that seek's announcement.
  std::vector<qlonglong> seeks;
  // The changed-properties map of every PropertiesChanged for the Player interface. It is never
  // cleared within a test, so announced() searches the whole history.
  std::vector<QVariantMap> changes;

  // True if any recorded change set `name` to `value`. Because the history is kept, an
  // announcement made earlier still counts: the second "Pause" step is satisfied by the first
  // one's "Paused".
  bool announced(const QString& name, const QVariant& value) const {
    for (const QVariantMap& c : changes) {
      if (c.contains(name) && c.value(name) == value) return true;
    }
    return false;
  }

 public slots:
  // Its signature must match the SLOT string used in start() and in the disconnect calls.
  void onSeeked(qlonglong position) { seeks.push_back(position); }
  // Changes on other interfaces, such as the root one, are dropped. The list of invalidated
  // properties is ignored.
  void onChanged(const QString& iface, const QVariantMap& changed, const QStringList&) {
    if (iface == kPlayer) changes.push_back(changed);
  }
};

// Each test gets a fresh temporary folder, a config that selects the virtual driver, two 12 s
// waves and at most one running program at a time.
class MprisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // All the tests need a session bus. Failing here stops the test before anything is started.
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
    // This path sits under the XDG_CONFIG_HOME that environment() sets, so the program reads these
    // three files instead of the user's.
    const std::string folder = dir_.file("config") + "/Orvane Corporation/Quelda";
    std::filesystem::create_directories(folder);
    fixtures::writeFile(folder + "/drivers.ini", bytes("[Quelda Virtual Driver]\n"));
    fixtures::writeFile(folder + "/devices.ini", {});
    fixtures::writeFile(folder + "/config.ini", bytes("[Config]\nDevice=Quelda Virtual Driver\n"));
    // Only the first wave carries an album tag, and a non-ASCII one, so tests can check both the
    // encoding and that the album does not carry over to second_.
    first_ = wave("first.wav", "Première");
    second_ = wave("second.wav");
  }

  // The program is killed outright. Tests that need an orderly exit do it themselves.
  void TearDown() override {
    if (quelda_.state() != QProcess::NotRunning) {
      quelda_.kill();
      quelda_.waitForFinished(5000);
    }
    // The next test's window must not find this one's name still taken.
    waitFor([] { return !QDBusConnection::sessionBus().interface()->isServiceRegistered(kService).value(); });
  }

  // Turns text into the byte vector that the fixture writers take.
  static std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

  // Builds a RIFF file: a fmt chunk for 2-channel 44.1 kHz 16-bit PCM, an optional LIST INFO chunk
  // with the album as IPRD, and a data chunk of zeros. Each frame is 2 channels × 2 bytes, so
  // 529,200 frames make 2,116,800 bytes of silence.
  QString wave(const std::string& name, const std::string& album = {}) {
    const auto frames = static_cast<std::size_t>(kTrackSeconds * 44100);
    using fixtures::wave::Chunk;
    std::vector<Chunk> chunks{Chunk("fmt ", fixtures::wave::fmt(1, 2, 44100, 16))};
    if (!album.empty()) chunks.emplace_back("LIST", fixtures::wave::infoList({{"IPRD", bytes(album)}}));
    chunks.emplace_back("data", std::vector<std::uint8_t>(frames * 4));
    fixtures::writeFile(dir_.file(name), fixtures::wave::riff(chunks));
    return QString::fromStdString(dir_.file(name));
  }

  // Points config and cache into the temporary folder. XDG_CONFIG_DIRS names a folder that is
  // never created, so no system-wide config is read. The offscreen platform lets the window run
  // without a display.
  QProcessEnvironment environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(dir_.file("config")));
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), QString::fromStdString(dir_.file("no-system-config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), QString::fromStdString(dir_.file("cache")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
  }

  // The binary's path is built from the QUELDA_BIN_DIR environment variable.
  static QString program() { return QString::fromLocal8Bit(std::getenv("QUELDA_BIN_DIR")) + QStringLiteral("/quelda"); }

  // The real window, its files on the command line, once its name is on the bus.
  void start(const QStringList& files) {
    // The same environment is used by later second starts, so they find this instance through the
    // same bus and config.
    quelda_.setProcessEnvironment(environment());
    quelda_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    quelda_.setStandardOutputFile(QProcess::nullDevice());
    quelda_.start(program(), files);
    ASSERT_TRUE(quelda_.waitForStarted());
    // The bus name must be taken before the calls and signal matches that follow can reach the
    // program.
    ASSERT_TRUE(
        waitFor([] { return QDBusConnection::sessionBus().interface()->isServiceRegistered(kService).value(); }));
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Seeked carries the new position in microseconds; it goes to onSeeked.
    ASSERT_TRUE(bus.connect(kService, kPath, kPlayer, QStringLiteral("Seeked"), &recorder_, SLOT(onSeeked(qlonglong))));
    // The standard PropertiesChanged signal from the player object is routed to onChanged, which
    // keeps only the Player interface's maps.
    ASSERT_TRUE(bus.connect(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                            QStringLiteral("PropertiesChanged"), &recorder_,
                            SLOT(onChanged(QString, QVariantMap, QStringList))));
  }

  // Sends Play through gdbus, then waits for the status to read "Playing" back.
  void playAndWait() {
    ASSERT_EQ(gdbusCall(kPlayer + QStringLiteral(".Play")).exitCode, 0);
    ASSERT_TRUE(waitFor([] { return status() == QLatin1String("Playing"); }));
  }

  // Holds every generated file and the config and cache folders of one test.
  fixtures::TempDir dir_;
  QString first_;
  QString second_;
  QProcess quelda_;
  // Receives the signals that start() connects.
  Recorder recorder_;
};

// Checks the root interface's fixed properties and that SupportedMimeTypes matches the MimeType
// list in the desktop file.
TEST_F(MprisTest, RootNamesThePlayerAndOffersTheDesktopFilesTypes) {
  start({});
  EXPECT_EQ(property(kRoot, QStringLiteral("Identity")).toString(), QStringLiteral("Quelda"));
  EXPECT_EQ(property(kRoot, QStringLiteral("DesktopEntry")).toString(), QStringLiteral("quelda"));
  EXPECT_TRUE(property(kRoot, QStringLiteral("CanQuit")).toBool());
  EXPECT_FALSE(property(kRoot, QStringLiteral("HasTrackList")).toBool());
  EXPECT_EQ(property(kRoot, QStringLiteral("SupportedUriSchemes")).toStringList(), QStringList{QStringLiteral("file")});
  // Desktop lists end with ';', so empty parts are skipped.
  const QStringList desktop = desktopEntries(QStringLiteral("Desktop Entry"))[QStringLiteral("MimeType")].split(
      QLatin1Char(';'), Qt::SkipEmptyParts);
  const QStringList offered = property(kRoot, QStringLiteral("SupportedMimeTypes")).toStringList();
  // Compared as sets, so order and duplicates do not matter.
  EXPECT_EQ(QSet<QString>(offered.begin(), offered.end()), QSet<QString>(desktop.begin(), desktop.end()));
  for (const char* type : {"audio/x-wav", "audio/x-aiff", "audio/x-aifc", "audio/mpeg", "audio/mp4", "audio/flac",
                           "audio/x-dsf", "audio/x-dff"}) {
    EXPECT_TRUE(desktop.contains(QLatin1String(type))) << type;
  }
  EXPECT_EQ(status(), QStringLiteral("Stopped"));
  // With an empty list, the track id is the NoTrack path.
  EXPECT_EQ(trackId(metadata()), QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
}

// Drives each transport method and checks the resulting status, track and announcements.
TEST_F(MprisTest, TransportCallsChangeAndReportTheWindowsState) {
  start({first_, second_});
  playAndWait();
  QVariantMap m = metadata();
  const QString firstId = trackId(m);
  // Track ids live under the program's own path prefix.
  EXPECT_TRUE(firstId.startsWith(QStringLiteral("/org/quelda/track/"))) << firstId.toStdString();
  EXPECT_EQ(m.value(QStringLiteral("xesam:url")).toString(), QUrl::fromLocalFile(first_).toString());
  EXPECT_EQ(m.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("first.wav"));
  EXPECT_EQ(m.value(QStringLiteral("xesam:album")).toString(), QStringLiteral("Première"));
  // 12 × 1,000,000 = 12,000,000 µs.
  EXPECT_EQ(m.value(QStringLiteral("mpris:length")).toLongLong(), static_cast<qlonglong>(kTrackSeconds * kSecond));
  EXPECT_TRUE(property(kPlayer, QStringLiteral("CanSeek")).toBool());
  EXPECT_TRUE(
      waitFor([this] { return recorder_.announced(QStringLiteral("PlaybackStatus"), QStringLiteral("Playing")); }));
  // A position of at least one second shows that playback really advances.
  EXPECT_TRUE(waitFor([] { return position() >= kSecond; })) << "position does not advance";

  // Each step: the call, then the status and track it must lead to.
  struct Step {
    const char* method;
    const char* status;
    const QString* file;  // null: no track
  };
  // Pause and Play appear twice to show they set a state rather than toggle it. Stop ends with no
  // track, so its expected URL is empty.
  const Step steps[] = {
      {"PlayPause", "Paused", &first_}, {"PlayPause", "Playing", &first_}, {"Pause", "Paused", &first_},
      {"Pause", "Paused", &first_},  // not a toggle
      {"Play", "Playing", &first_},     {"Play", "Playing", &first_},      {"Next", "Playing", &second_},
      {"Previous", "Playing", &first_}, {"Stop", "Stopped", nullptr},
  };
  // Each step sends one call and then checks three things: the status and URL, the album tag, and
  // the announcement.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.method);
    // gdbus exits 0 only when the call returned without an error.
    ASSERT_EQ(gdbusCall(kPlayer + QLatin1Char('.') + QLatin1String(step.method)).exitCode, 0);
    // A call after it is queued behind it, so the check sees its result.
    ASSERT_EQ(gdbusCall(QStringLiteral("org.freedesktop.DBus.Peer.Ping")).exitCode, 0);
    // An empty expected URL matches trackUrl() once no track is loaded.
    const QString wantUrl = step.file != nullptr ? QUrl::fromLocalFile(*step.file).toString() : QString();
    // Both values have to hold at the same moment.
    EXPECT_TRUE(waitFor([&] { return status() == QLatin1String(step.status) && trackUrl() == wantUrl; }))
        << "status " << status().toStdString() << ", url " << trackUrl().toStdString();
    // Only the first file has an album; the second's metadata must not keep it.
    EXPECT_EQ(metadata().value(QStringLiteral("xesam:album")).toString(),
              step.file == &first_ ? QStringLiteral("Première") : QString());
    // Signals may trail the replies that already show the change.
    EXPECT_TRUE(
        waitFor([&] { return recorder_.announced(QStringLiteral("PlaybackStatus"), QLatin1String(step.status)); }));
  }
  // After Stop, the id is NoTrack and the position is back to 0.
  EXPECT_EQ(trackId(metadata()), QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
  EXPECT_EQ(position(), 0);
}

// The device session's signal path rides in the metadata while a track plays,
// and is announced with it.
TEST_F(MprisTest, MetadataCarriesTheSignalPathWhilePlaying) {
  // A key of the program's own, outside the xesam and mpris names.
  const QString key = QStringLiteral("quelda:signalPath");
  // The description of the source format, the device, its output format and the padding from 16 to
  // 32 bits.
  const QString expected =
      QStringLiteral("WAV 44.1 kHz 16-bit → Quelda Virtual Driver: 44.1 kHz Int32LSB, bit-perfect, padded to 32-bit");
  start({first_});
  // Before playback there is no signal path in the metadata.
  EXPECT_FALSE(metadata().contains(key));
  playAndWait();
  EXPECT_EQ(metadata().value(key).toString(), expected);
  // Searches every recorded change for a Metadata map that carries the expected path.
  EXPECT_TRUE(waitFor([&] {
    for (const QVariantMap& c : recorder_.changes) {
      if (asMap(c.value(QStringLiteral("Metadata"))).value(key).toString() == expected) return true;
    }
    return false;
  }));
  // After Stop, the key disappears again.
  ASSERT_EQ(gdbusCall(kPlayer + QStringLiteral(".Stop")).exitCode, 0);
  EXPECT_TRUE(waitFor([] { return status() == QLatin1String("Stopped"); }));
  EXPECT_FALSE(metadata().contains(key));
}

// Like asMap: a list may still be marshalled as a QDBusArgument or may already be plain.
QStringList strings(const QVariant& v) {
  return v.canConvert<QDBusArgument>() ? qdbus_cast<QStringList>(v.value<QDBusArgument>()) : v.toStringList();
}

// Tags beyond title, artist and album, with the types remote controllers expect:
// numbers as integers, several values as separate list items.
TEST_F(MprisTest, MetadataCarriesEveryTag) {
  // The flac tool encodes first_ with tags. GENRE is given twice, and TRACKNUMBER "3/12" is
  // expected to be read as 3.
  const std::string flac = dir_.file("tagged.flac");
  ASSERT_EQ(
      std::system(("flac --totally-silent -f -T TITLE=Song -T ALBUMARTIST=Band -T TRACKNUMBER=3/12 -T DISCNUMBER=2 "
                   "-T DATE=1999-04-01 -T GENRE=Jazz -T GENRE=Blues -T COMPOSER=Writer -o '" +
                   flac + "' '" + first_.toStdString() + "'")
                      .c_str()),
      0);
  // The untagged second_ follows, so Next can check that no tag outlives its track.
  start({QString::fromStdString(flac), second_});
  playAndWait();
  const QVariantMap m = metadata();
  // The type has to be Int, not a string or a 64-bit number.
  EXPECT_EQ(m.value(QStringLiteral("xesam:trackNumber")).typeId(), QMetaType::Int);
  EXPECT_EQ(m.value(QStringLiteral("xesam:trackNumber")).toInt(), 3);
  EXPECT_EQ(m.value(QStringLiteral("xesam:discNumber")).toInt(), 2);
  // The two GENRE tags become two list items, in the order they were written.
  EXPECT_EQ(strings(m.value(QStringLiteral("xesam:genre"))),
            (QStringList{QStringLiteral("Jazz"), QStringLiteral("Blues")}));
  EXPECT_EQ(strings(m.value(QStringLiteral("xesam:albumArtist"))), QStringList{QStringLiteral("Band")});
  EXPECT_EQ(strings(m.value(QStringLiteral("xesam:composer"))), QStringList{QStringLiteral("Writer")});
  // The date is passed on as the text written.
  EXPECT_EQ(m.value(QStringLiteral("xesam:contentCreated")).toString(), QStringLiteral("1999-04-01"));
  // The untagged next track must not keep any of them.
  ASSERT_EQ(gdbusCall(kPlayer + QStringLiteral(".Next")).exitCode, 0);
  // The switch to second_ has to show before its metadata is read.
  ASSERT_TRUE(waitFor([this] { return trackUrl() == QUrl::fromLocalFile(second_).toString(); }));
  const QVariantMap next = metadata();
  // None of the extra tags may remain on the untagged track.
  for (const char* key : {"xesam:trackNumber", "xesam:discNumber", "xesam:genre", "xesam:albumArtist", "xesam:composer",
                          "xesam:contentCreated"}) {
    EXPECT_FALSE(next.contains(QLatin1String(key))) << key;
  }
}

// The playing track's picture is offered as a file in the user's cache folder,
// announced when it is ready, and gone with the next track that has none.
TEST_F(MprisTest, ArtUrlNamesACachedCopyOfThePicture) {
  // ffmpeg writes one 80x60 frame of its test pattern as a JPEG, and metaflac embeds it in the
  // FLAC.
  const std::string jpeg = dir_.file("picture.jpg");
  const std::string flac = dir_.file("pictured.flac");
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc=size=80x60 -frames:v 1 '" + jpeg + "'").c_str()), 0);
  ASSERT_EQ(std::system(("flac --totally-silent -f -o '" + flac + "' '" + first_.toStdString() + "' && metaflac " +
                         "--import-picture-from='" + jpeg + "' '" + flac + "'")
                            .c_str()),
            0);
  start({QString::fromStdString(flac), second_});
  playAndWait();
  const QString key = QStringLiteral("mpris:artUrl");
  // The art URL may appear after playback has started, so this waits for it.
  ASSERT_TRUE(waitFor([&] { return metadata().contains(key); })) << "no art URL while the pictured track plays";
  const QString urlText = metadata().value(key).toString();
  const QUrl url(urlText);
  ASSERT_TRUE(url.isLocalFile()) << url.toString().toStdString();
  // The copy lies under the XDG_CACHE_HOME set in environment().
  EXPECT_TRUE(url.toLocalFile().startsWith(QString::fromStdString(dir_.file("cache")))) << url.toString().toStdString();
  QFile cached(url.toLocalFile());
  ASSERT_TRUE(cached.open(QIODevice::ReadOnly));
  const QByteArray bytes = cached.readAll();
  // The cached file must match the embedded picture byte for byte.
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), fixtures::readFile(jpeg));
  // The URL must also have been announced in a Metadata change.
  EXPECT_TRUE(waitFor([&] {
    for (const QVariantMap& c : recorder_.changes) {
      if (asMap(c.value(QStringLiteral("Metadata"))).value(key).toString() == urlText) return true;
    }
    return false;
  })) << "the art URL was never announced";

  ASSERT_EQ(gdbusCall(kPlayer + QStringLiteral(".Next")).exitCode, 0);
  ASSERT_TRUE(waitFor([this] { return trackUrl() == QUrl::fromLocalFile(second_).toString(); }));
  // The next track has no picture, so the key has to disappear.
  EXPECT_TRUE(waitFor([&] { return !metadata().contains(key); })) << "the picture outlived its track";
}

// Checks that SetPosition acts only on the current track's id within its length, and that Seek
// clamps at the start and moves to the next track past the end.
TEST_F(MprisTest, SeeksAreClampedAndSetPositionTakesOnlyTheCurrentTrack) {
  start({first_, second_});
  playAndWait();
  // While paused the position stays where it was put, so position() can be compared exactly.
  ASSERT_EQ(gdbusCall(kPlayer + QStringLiteral(".Pause")).exitCode, 0);
  ASSERT_TRUE(waitFor([] { return status() == QLatin1String("Paused"); }));
  const QString id = trackId(metadata());
  // 12,000,000 µs; the refused call below asks for 13,000,000.
  const qlonglong length = static_cast<qlonglong>(kTrackSeconds * kSecond);

  // Refused calls first; a later valid one shows they left no Seeked behind.
  for (const auto& [path, at] : std::vector<std::pair<QString, qlonglong>>{
           {QStringLiteral("/org/quelda/track/00000000000000000000000000000000"), 9 * kSecond},
           {QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"), 8 * kSecond},
           {id, length + kSecond},
           {id, -kSecond}}) {
    // The objpath: and int64: prefixes give each argument its D-Bus type. A refused SetPosition
    // still replies without an error, so dbus-send exits 0. The four calls are refused for
    // different reasons: a path other than the current id, NoTrack, a position past the length,
    // and a negative one.
    const CallResult r = dbusSend(QStringLiteral("SetPosition"),
                                  {QStringLiteral("objpath:") + path, QStringLiteral("int64:%1").arg(at)});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
  }
  // `seeks` is still empty at this point, so its first entry can only come from this valid call at
  // 5,000,000.
  ASSERT_EQ(dbusSend(QStringLiteral("SetPosition"), {QStringLiteral("objpath:") + id, QStringLiteral("int64:5000000")})
                .exitCode,
            0);
  ASSERT_TRUE(waitFor([this] { return !recorder_.seeks.empty(); }));
  EXPECT_EQ(recorder_.seeks.front(), 5 * kSecond);
  EXPECT_EQ(position(), 5 * kSecond);

  // Relative seeks from 5 s: forward, and far back or to the int64 limit clamps at the start.
  const std::pair<qlonglong, qlonglong> seeks[] = {
      {2 * kSecond, 7 * kSecond},
      {-100 * kSecond, 0},
      {3 * kSecond, 3 * kSecond},
      {std::numeric_limits<qlonglong>::min(), 0},
  };
  // `seeks` is cleared before each call, so front() is that call's Seeked.
  for (const auto& [offset, expected] : seeks) {
    SCOPED_TRACE(offset);
    recorder_.seeks.clear();
    ASSERT_EQ(dbusSend(QStringLiteral("Seek"), {QStringLiteral("int64:%1").arg(offset)}).exitCode, 0);
    ASSERT_TRUE(waitFor([this] { return !recorder_.seeks.empty(); }));
    EXPECT_EQ(recorder_.seeks.front(), expected);
    EXPECT_EQ(position(), expected);
  }
  // None of the seeks moved to another track.
  EXPECT_EQ(trackId(metadata()), id);

  // Past the end is the next track, even from the largest offset (no wrap-around to a seek).
  recorder_.seeks.clear();
  // An offset of the int64 maximum lies past the end: the player moves to the next track and sends
  // no Seeked.
  ASSERT_EQ(dbusSend(QStringLiteral("Seek"), {QStringLiteral("int64:%1").arg(std::numeric_limits<qlonglong>::max())})
                .exitCode,
            0);
  EXPECT_TRUE(waitFor([this] { return trackUrl() == QUrl::fromLocalFile(second_).toString(); }));
  EXPECT_TRUE(recorder_.seeks.empty());
}

// Checks that LoopStatus and Shuffle writes change the modes, are announced and are not toggles,
// and that Volume stays at 1.0 without a device control.
TEST_F(MprisTest, LoopStatusAndShuffleFollowTheWindowsModes) {
  start({first_, second_});
  // Writes a property through Properties.Set. The value is GVariant text, for example "<'Track'>".
  const auto set = [](const char* name, const QString& gvariant) {
    return gdbusCall(QStringLiteral("org.freedesktop.DBus.Properties.Set"), {kPlayer, QLatin1String(name), gvariant})
        .exitCode;
  };
  // The list ends on "Track", so the later "Bogus" write must leave it at "Track".
  for (const char* mode : {"Playlist", "Track", "None", "Track"}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(set("LoopStatus", QStringLiteral("<'%1'>").arg(QLatin1String(mode))), 0);
    EXPECT_TRUE(
        waitFor([&] { return property(kPlayer, QStringLiteral("LoopStatus")).toString() == QLatin1String(mode); }));
    EXPECT_TRUE(waitFor([&] { return recorder_.announced(QStringLiteral("LoopStatus"), QLatin1String(mode)); }));
  }
  // An unknown mode changes nothing; setting shuffle twice is not a toggle.
  ASSERT_EQ(set("LoopStatus", QStringLiteral("<'Bogus'>")), 0);
  ASSERT_EQ(set("Shuffle", QStringLiteral("<true>")), 0);
  ASSERT_EQ(set("Shuffle", QStringLiteral("<true>")), 0);
  // The Ping is queued behind both Shuffle writes, so its reply means both have been handled.
  ASSERT_EQ(gdbusCall(QStringLiteral("org.freedesktop.DBus.Peer.Ping")).exitCode, 0);
  EXPECT_TRUE(waitFor([] { return property(kPlayer, QStringLiteral("Shuffle")).toBool(); }));
  // Waits a little and runs the event loop, so a late second toggle would show up before the
  // checks.
  QThread::msleep(200);
  QCoreApplication::processEvents();
  EXPECT_TRUE(property(kPlayer, QStringLiteral("Shuffle")).toBool());
  EXPECT_EQ(property(kPlayer, QStringLiteral("LoopStatus")).toString(), QStringLiteral("Track"));
  EXPECT_TRUE(recorder_.announced(QStringLiteral("Shuffle"), true));
  ASSERT_EQ(set("Shuffle", QStringLiteral("<false>")), 0);
  EXPECT_TRUE(waitFor([] { return !property(kPlayer, QStringLiteral("Shuffle")).toBool(); }));
  // Bit-perfect output: rate and volume stay at unity whatever is asked.
  ASSERT_EQ(set("Volume", QStringLiteral("<0.25>")), 0);
  // Without a volume control on the device, Volume reads 1.0 even after 0.25 was written.
  EXPECT_EQ(property(kPlayer, QStringLiteral("Volume")).toDouble(), 1.0);
}

// A converter with a volume control of its own: Volume maps 0.0-1.0 onto the
// control's range (-100 to 0 dB on this device, 0.5 dB steps), a write moves
// the control and the window's slider, and the change is announced.
TEST_F(MprisTest, VolumeMovesTheConvertersOwnControl) {
  const std::string folder = dir_.file("config") + "/Orvane Corporation/Quelda";
  // Overwritten before start(), so the program sees the driver's volume control.
  fixtures::writeFile(folder + "/drivers.ini", bytes("[Quelda Virtual Driver]\nvolumeControl = yes\n"));
  start({first_});
  EXPECT_EQ(property(kPlayer, QStringLiteral("Volume")).toDouble(), 1.0);
  const auto set = [](const QString& gvariant) {
    return gdbusCall(QStringLiteral("org.freedesktop.DBus.Properties.Set"),
                     {kPlayer, QStringLiteral("Volume"), gvariant})
        .exitCode;
  };
  // Traced on -100 to 0 dB in 0.5 dB steps: 0.123 maps to -87.7 dB and rounds to -87.5 dB, which
  // reads back as 0.125. -3.0 clamps to 0.0, and 7.5 clamps to 1.0.
  for (const auto& [asked, read] : std::vector<std::pair<const char*, double>>{
           {"<0.25>", 0.25}, {"<0.123>", 0.125}, {"<-3.0>", 0.0}, {"<7.5>", 1.0}, {"<0.6>", 0.6}}) {
    SCOPED_TRACE(asked);
    ASSERT_EQ(set(QLatin1String(asked)), 0);
    // The values are compared exactly, so the read has to come back as 0.25, 0.125, 0.0, 1.0 and
    // 0.6 exactly.
    EXPECT_TRUE(waitFor([&] { return property(kPlayer, QStringLiteral("Volume")).toDouble() == read; }))
        << property(kPlayer, QStringLiteral("Volume")).toDouble();
  }
  // The last value written must appear among the announced changes.
  EXPECT_TRUE(waitFor([&] { return recorder_.announced(QStringLiteral("Volume"), 0.6); }));
}

// Each bad URI has to get an InvalidArgs error reply; a readable local file has to load and play.
TEST_F(MprisTest, OpenUriTakesOnlyReadableLocalFiles) {
  start({});
  // A folder with an audio-looking name, so only the check for a regular file can refuse it.
  std::filesystem::create_directories(dir_.file("folder.wav"));
  // The rejected cases are a non-file scheme, a missing file, a folder, text that is not a URI,
  // and an empty string.
  for (const QString& uri : {QStringLiteral("http://example.invalid/a.wav"),
                             QUrl::fromLocalFile(QString::fromStdString(dir_.file("missing.wav"))).toString(),
                             QUrl::fromLocalFile(QString::fromStdString(dir_.file("folder.wav"))).toString(),
                             QStringLiteral("not a uri at all"), QString()}) {
    SCOPED_TRACE(uri.toStdString());
    const CallResult r = gdbusCall(kPlayer + QStringLiteral(".OpenUri"), {uri});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.output.contains(QStringLiteral("InvalidArgs"))) << r.output.toStdString();
  }
  // None of the refused calls started playback.
  EXPECT_EQ(status(), QStringLiteral("Stopped"));
  const QString uri = QUrl::fromLocalFile(second_).toString();
  // A valid file is loaded and played at once.
  ASSERT_EQ(gdbusCall(kPlayer + QStringLiteral(".OpenUri"), {uri}).exitCode, 0);
  EXPECT_TRUE(waitFor([&] { return status() == QLatin1String("Playing") && trackUrl() == uri; }));
}

// The Exec lines of the desktop file's Pause and Play actions, run as a second start, must reach
// the running instance and leave it running.
TEST_F(MprisTest, DesktopActionsReachTheRunningWindow) {
  start({first_});
  playAndWait();
  for (const auto& [action, expected] : {std::pair{"Pause", "Paused"}, std::pair{"Play", "Playing"}}) {
    SCOPED_TRACE(action);
    const QString exec =
        desktopEntries(QStringLiteral("Desktop Action ") + QLatin1String(action))[QStringLiteral("Exec")];
    // The Exec line is split on spaces, so its arguments cannot contain quoted spaces.
    QStringList args = exec.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    ASSERT_FALSE(args.isEmpty());
    // The first word has to be the program's name; the rest are passed to the binary under test.
    ASSERT_EQ(args.takeFirst(), QStringLiteral("quelda"));
    QProcess second;
    second.setProcessEnvironment(environment());
    second.start(program(), args);
    ASSERT_TRUE(second.waitForFinished(10000)) << "the second start did not hand over and end";
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(waitFor([&] { return status() == QLatin1String(expected); }));
  }
  // The second starts handed over their commands and ended; the first instance is still running.
  EXPECT_EQ(quelda_.state(), QProcess::Running);
}

// Quit over MPRIS and the signals a session ends with close the window at
// once, without a question about the unsaved playlist, and keep what the user
// changed meanwhile: the modes set over MPRIS and the list.
TEST_F(MprisTest, QuitAndTerminationSignalsSaveAndExitWithoutAQuestion) {
  // The same config folder used by SetUp.
  const std::string folder = dir_.file("config") + "/Orvane Corporation/Quelda";
  // Each round starts a fresh instance and ends it another way: the MPRIS Quit method, or one of
  // three signals.
  for (const char* way : {"Quit", "SIGTERM", "SIGINT", "SIGHUP"}) {
    SCOPED_TRACE(way);
    // Removed first, so that finding it later proves this round saved it.
    std::filesystem::remove(folder + "/last.ppl");
    start({first_, second_});
    playAndWait();
    // A change made over MPRIS that has to be saved on exit.
    ASSERT_EQ(gdbusCall(QStringLiteral("org.freedesktop.DBus.Properties.Set"),
                        {kPlayer, QStringLiteral("Shuffle"), QStringLiteral("<true>")})
                  .exitCode,
              0);
    ASSERT_TRUE(waitFor([] { return property(kPlayer, QStringLiteral("Shuffle")).toBool(); }));
    if (std::string(way) == "Quit") {
      ASSERT_EQ(gdbusCall(kRoot + QStringLiteral(".Quit")).exitCode, 0);
    } else {
      // Maps the round's name to its signal number.
      const int signal = std::string(way) == "SIGTERM" ? SIGTERM : std::string(way) == "SIGINT" ? SIGINT : SIGHUP;
      // Sends the signal straight to the child process.
      ASSERT_EQ(::kill(static_cast<pid_t>(quelda_.processId()), signal), 0);
    }
    // A 3 s limit shows that nothing held up the exit.
    ASSERT_TRUE(quelda_.waitForFinished(3000)) << "still running";
    EXPECT_EQ(quelda_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(quelda_.exitCode(), 0);
    const std::vector<std::uint8_t> config = fixtures::readFile(folder + "/config.ini");
    // The shuffle mode set over MPRIS was written to config.ini.
    EXPECT_NE(std::string(config.begin(), config.end()).find("ShuffleMode=1"), std::string::npos);
    const std::vector<std::uint8_t> last = fixtures::readFile(folder + "/last.ppl");
    // The list, including the second file, was saved as last.ppl.
    EXPECT_NE(std::string(last.begin(), last.end()).find("second.wav"), std::string::npos);
    // The next start must not find this one's name still taken.
    ASSERT_TRUE(
        waitFor([] { return !QDBusConnection::sessionBus().interface()->isServiceRegistered(kService).value(); }));
    // Resetting the config means the next round's ShuffleMode has to be written again.
    fixtures::writeFile(folder + "/config.ini", bytes("[Config]\nDevice=Quelda Virtual Driver\n"));
    // start() connects these again for the next window.
    QDBusConnection bus = QDBusConnection::sessionBus();
    // These connections belong to this round's instance and are removed before start() makes new
    // ones.
    bus.disconnect(kService, kPath, kPlayer, QStringLiteral("Seeked"), &recorder_, SLOT(onSeeked(qlonglong)));
    bus.disconnect(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                   QStringLiteral("PropertiesChanged"), &recorder_, SLOT(onChanged(QString, QVariantMap, QStringList)));
  }
}

// A second start given a file must pass it to the running instance and exit with 0.
TEST_F(MprisTest, ASecondStartHandsItsFilesToTheRunningWindow) {
  start({});
  QProcess second;
  second.setProcessEnvironment(environment());
  // Started with second_ only; the first instance began with an empty list.
  second.start(program(), {second_});
  ASSERT_TRUE(second.waitForFinished(10000)) << "the second start did not hand over and end";
  EXPECT_EQ(second.exitCode(), 0);
  // The first instance keeps running after the hand-over.
  EXPECT_EQ(quelda_.state(), QProcess::Running);
  // The file is in the first window's list: playing reaches it.
  ASSERT_EQ(gdbusCall(kPlayer + QStringLiteral(".Play")).exitCode, 0);
  EXPECT_TRUE(waitFor([] { return status() == QLatin1String("Playing"); }));
  // second_ is the only entry in the list, so Play has to reach it.
  EXPECT_EQ(trackUrl(), QUrl::fromLocalFile(second_).toString());
}

// A QCoreApplication provides the event loop that waitFor runs and that the D-Bus signal
// connections depend on.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  // Runs every test in this file against the real binary.
  return RUN_ALL_TESTS();
}

#include "MprisTest.moc"
