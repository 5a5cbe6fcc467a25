// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/mpris/MprisService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFileInfo>
#include <QUrl>
#include <QWidget>
#include <cmath>

#include "logic/IVeltoLogicAPI.h"
#include "logic/TrackInfo.h"
#include "platform/debug/DebugOutput.h"
#include "ui/mpris/MprisHost.h"
#include "ui/mpris/MprisPlayer.h"
#include "ui/mpris/MprisRoot.h"

namespace mpris {

namespace {
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";

// Tag readers join several values with "; ".
QStringList valueList(const std::string& joined) {
  // Empty pieces are dropped, so "Rock; ; Jazz" gives two values. An empty tag gives an empty
  // list, which metadata() then leaves out.
  return QString::fromStdString(joined).split(QStringLiteral("; "), Qt::SkipEmptyParts);
}

// "3" and "3/12" are track 3; anything else is no number.
int leadingNumber(const std::string& text) {
  int n = 0;
  std::size_t i = 0;
  // Reading stops at the first non-digit or once n reaches 100000, which keeps n far from int
  // overflow. "3/12" stops at '/' and gives 3, while "3a", "/12" and "" give 0. "1234567" stops
  // after six digits at '7' and is rejected.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && n < 100000; ++i) n = n * 10 + (text[i] - '0');
  return i > 0 && (i == text.size() || text[i] == '/') ? n : 0;
}
}  // namespace

MprisService::MprisService(MprisHost* host) : QObject(host->hostWindow()), host_(host) {
  new MprisRoot(this);
  auto* player = new MprisPlayer(this);
  // The first callback rechecks the announced properties. The second turns the host's whole
  // seconds into the microseconds Seeked carries, so 90 becomes 90000000.
  host_->watchHost(
      this, [this] { announce(); },
      [player](quint64 seconds) { emit player->Seeked(static_cast<qlonglong>(seconds) * 1000000); });
}

MprisService::~MprisService() {
  // busName_ is set only after both registrations succeed, so a service that never reached the bus
  // has nothing to undo.
  if (busName_.isEmpty()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.unregisterService(busName_);
  bus.unregisterObject(QString::fromLatin1(kObjectPath));
}

bool MprisService::registerOnBus() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    platform::debugOutput("MPRIS: no session bus\n");
    return false;
  }
  // The object is registered before the name, and a failed name takes the object down again, so a
  // false return leaves nothing registered.
  if (!bus.registerObject(QString::fromLatin1(kObjectPath), this, QDBusConnection::ExportAdaptors)) return false;
  // Only one window runs per user; a second name still keeps a stray instance reachable.
  QString name = QString::fromLatin1(kServiceName);
  if (!bus.registerService(name)) {
    // A second process gets a suffix such as ".instance4242". The name still starts with
    // org.mpris.MediaPlayer2, so controllers list that instance too.
    name += QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid());
    if (!bus.registerService(name)) {
      bus.unregisterObject(QString::fromLatin1(kObjectPath));
      return false;
    }
  }
  busName_ = name;
  announce();  // the baseline later changes are measured against
  return true;
}

QString MprisService::remoteMethod(const QStringList& arguments) {
  // Arguments are matched as whole list elements, so "--play" does not match "--play-pause". When
  // several are given, --play-pause wins, then --play.
  if (arguments.contains(QStringLiteral("--play-pause"))) return QStringLiteral("PlayPause");
  if (arguments.contains(QStringLiteral("--play"))) return QStringLiteral("Play");
  if (arguments.contains(QStringLiteral("--pause"))) return QStringLiteral("Pause");
  return {};
}

bool MprisService::callRunning(const QString& method, int timeoutMs) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  const QDBusMessage call =
      QDBusMessage::createMethodCall(QString::fromLatin1(kServiceName), QString::fromLatin1(kObjectPath),
                                     QString::fromLatin1(kPlayerInterface), method);
  // This always addresses the main name, never an .instance fallback. It blocks for up to
  // timeoutMs, and both an error reply and a timeout give false.
  return bus.call(call, QDBus::Block, timeoutMs).type() == QDBusMessage::ReplyMessage;
}

bool MprisService::callLocal(const QString& method) {
  static const QStringList transport = {QStringLiteral("Play"), QStringLiteral("Pause"), QStringLiteral("PlayPause"),
                                        QStringLiteral("Stop"), QStringLiteral("Next"),  QStringLiteral("Previous")};
  auto* player = findChild<MprisPlayer*>();
  // The list limits invokeMethod to the six no-argument transport slots. Any other name, including
  // Seek or OpenUri, is refused before the lookup by name.
  if (player == nullptr || !transport.contains(method)) return false;
  return QMetaObject::invokeMethod(player, method.toLatin1().constData());
}

QString MprisService::trackPath(const TrackInfo& track) {
  QString path = QStringLiteral("/org/quelda/track/");
  // Each id byte becomes two lowercase hex digits, so 0x0a adds "0a". The path then holds only
  // letters and digits after its fixed prefix.
  for (unsigned char b : track.id.bytes) path += QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0'));
  return path;
}

QVariantMap MprisService::metadata() const {
  QVariantMap map;
  const TrackInfo* track = host_->playingTrack();
  if (track == nullptr) {
    map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(QString::fromLatin1(kNoTrack))));
    return map;
  }
  map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(trackPath(*track))));
  // Seconds become rounded microseconds: 215.5 s gives 215500000.
  map.insert(QStringLiteral("mpris:length"), static_cast<qlonglong>(std::llround(track->duration * 1e6)));
  // The title the window shows (the tag, else the file name).
  QString title = host_->shownTitle();
  if (title.isEmpty()) title = QFileInfo(QString::fromStdString(track->path)).fileName();
  map.insert(QStringLiteral("xesam:title"), title);
  if (!track->artist.empty())
    map.insert(QStringLiteral("xesam:artist"), QStringList{QString::fromStdString(track->artist)});
  const audioTagInfo_t& tags = tagsOf(*track);
  if (!tags.album.empty()) map.insert(QStringLiteral("xesam:album"), QString::fromStdString(tags.album));
  // Fields that may hold several values go out as lists.
  for (const auto& [key, text] : {std::pair{"xesam:albumArtist", &tags.albumArtist},
                                  std::pair{"xesam:genre", &tags.genre}, std::pair{"xesam:composer", &tags.composer}}) {
    const QStringList values = valueList(*text);
    if (!values.isEmpty()) map.insert(QLatin1String(key), values);
  }
  for (const auto& [key, text] :
       {std::pair{"xesam:trackNumber", &tags.trackNumber}, std::pair{"xesam:discNumber", &tags.discNumber}}) {
    // Only positive numbers go out, so "0" and any text that leadingNumber rejects leave the key
    // unset.
    if (const int number = leadingNumber(*text); number > 0) map.insert(QLatin1String(key), number);
  }
  if (!tags.date.empty()) map.insert(QStringLiteral("xesam:contentCreated"), QString::fromStdString(tags.date));
  if (!track->path.empty())
    map.insert(QStringLiteral("xesam:url"),
               QUrl::fromLocalFile(QString::fromStdString(track->path)).toString(QUrl::FullyEncoded));
  if (const QString art = host_->artUrl(); !art.isEmpty()) map.insert(QStringLiteral("mpris:artUrl"), art);
  if (const QString signal = host_->signalPathText(); !signal.isEmpty())
    map.insert(QStringLiteral("quelda:signalPath"), signal);
  return map;
}

const audioTagInfo_t& MprisService::tagsOf(const TrackInfo& track) const {
  static const audioTagInfo_t kNone;
  // With no path or no logic, a shared empty set is returned and the cache is left as it was.
  if (track.path.empty() || host_->logic() == nullptr) return kNone;
  if (track.path != tagsPath_) {
    tagsPath_ = track.path;
    tags_ = {};
    // tags_ is cleared before the read and again on failure, so a half-filled result never stays.
    // The path is still stored, so a failed read is not retried for the same track.
    if (!host_->logic()->getTags(track.path.c_str(), tags_)) tags_ = {};
  }
  return tags_;
}

void MprisService::announce() {
  const auto* player = findChild<MprisPlayer*>();
  if (player == nullptr) return;
  // Position is not in this map; position changes reach controllers through Seeked instead.
  const QVariantMap now{
      {QStringLiteral("PlaybackStatus"), player->playbackStatus()},
      {QStringLiteral("LoopStatus"), player->loopStatus()},
      {QStringLiteral("Shuffle"), player->shuffle()},
      {QStringLiteral("Volume"), player->volume()},
      {QStringLiteral("Metadata"), player->metadata()},
      {QStringLiteral("CanSeek"), player->canSeek()},
  };
  QVariantMap changed;
  for (auto it = now.cbegin(); it != now.cend(); ++it) {
    // A key missing from announced_ yields an invalid QVariant, so on the first call every
    // property counts as changed.
    if (announced_.value(it.key()) != it.value()) changed.insert(it.key(), it.value());
  }
  // This is stored even while busName_ is empty, so each later signal carries only what changed
  // since the previous call.
  announced_ = now;
  if (changed.isEmpty() || busName_.isEmpty()) return;
  QDBusMessage signal =
      QDBusMessage::createSignal(QString::fromLatin1(kObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
                                 QStringLiteral("PropertiesChanged"));
  // The third argument is the invalidated-properties list. It is empty because every changed value
  // is sent in full.
  signal << QString::fromLatin1(kPlayerInterface) << changed << QStringList{};
  QDBusConnection::sessionBus().send(signal);
}

}  // namespace mpris
