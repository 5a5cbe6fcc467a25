// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/CVeltoDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "ui/CVeltoDlgShared.h"
#include "ui/DeviceWatcher.h"
#include "ui/MpdHost.h"
#include "ui/TopPanelLayout.h"
#include "ui/TrackFonts.h"
#include "ui/TrackText.h"
#include "ui/VLCallbackListener.h"
#include "ui/VolumeScale.h"
#include "ui/art/AlbumArt.h"
#include "ui/art/ArtView.h"
#include "ui/controls/DropableListCtrl.h"
#include "ui/controls/HeaderCtrl.h"
#include "ui/controls/PNGButton.h"
#include "ui/controls/PlaylistModel.h"
#include "ui/controls/SliderCtrl.h"
#include "ui/dialogs/AboutDlg.h"
#include "ui/dialogs/OpenCDDlg.h"
#include "ui/dialogs/PreferencesDlg.h"
#include "ui/dialogs/PropertiesDlg.h"
#include "ui/dialogs/RamModeDlg.h"

// Construction, layout, settings and shutdown of the window; the other
// CVeltoDlg*.cpp files hold its commands, playlist, dialogs and reports.

using veltodlg::debug;
using veltodlg::fromUtf8;
using veltodlg::utf8;

namespace {
const QColor kBackground(25, 25, 25);
// Half of a 1366-pixel screen, with room for the frame.
constexpr int kMinWidth = 640;
constexpr int kMinHeight = 400;
}  // namespace

CVeltoDlg::CVeltoDlg(IVeltoLogicAPI* logic) : CVeltoDlg(logic, Options{}) {}

CVeltoDlg::CVeltoDlg(IVeltoLogicAPI* logic, Options options, QWidget* parent)
    : QMainWindow(parent), logic_(logic), options_(std::move(options)) {
  startTitle_ = QStringLiteral("Quelda");
  setWindowTitle(startTitle_);
  setWindowIcon(QIcon(QStringLiteral(":/png/quelda.png")));
  setMinimumSize(kMinWidth, kMinHeight);
  resize(800, 600);
  buildWidgets();
  buildMenus();
  initialize();
}

// The destructor runs after closeEvent in a normal close; by then closeEvent has reset listener_
// and set logic_ to null, so both listener steps below are skipped and only the model and the
// event filter are cleared here.
CVeltoDlg::~CVeltoDlg() {
  // The list outlives tracks_ (children go in the base destructor) and may
  // still lay out rows while the window hides.
  if (list_ != nullptr) list_->playlistModel()->setTracks(nullptr);
  // Without a normal close, the listener is detached before the logic is told to drop it.
  if (listener_) listener_->detach();
  if (logic_ != nullptr && listener_) logic_->setListener(nullptr);
  // eventFilter is overridden; taking the window out of the application's filters keeps it from
  // being called on a destroyed window.
  QApplication::instance()->removeEventFilter(this);
}

void CVeltoDlg::buildWidgets() {
  client_ = new QWidget(this);
  // The Window colour of the palette is painted only with autoFillBackground on; together they
  // give the dark background behind white text.
  client_->setAutoFillBackground(true);
  QPalette pal = client_->palette();
  pal.setColor(QPalette::Window, kBackground);
  pal.setColor(QPalette::WindowText, Qt::white);
  client_->setPalette(pal);
  setCentralWidget(client_);

  picture_ = new QLabel(client_);
  picture_->setScaledContents(true);
  picture_->setPixmap(QPixmap(QStringLiteral(":/png/logo.png")));

  art_ = new ui::ArtView(client_);
  albumArt_ = new ui::AlbumArt(QString(), this);
  // Each change of the album art replaces the view's image and then emits artShown for whoever
  // watches the window.
  connect(albumArt_, &ui::AlbumArt::changed, this, [this] {
    art_->setImage(albumArt_->image());
    emit artShown();
  });
  // A single-shot timer that is started again before it fires pushes the save back, so a burst of
  // edits within 500 ms ends in one saveLastPlaylist call.
  lastPlaylistTimer_ = new QTimer(this);
  lastPlaylistTimer_->setSingleShot(true);
  lastPlaylistTimer_->setInterval(500);
  connect(lastPlaylistTimer_, &QTimer::timeout, this, &CVeltoDlg::saveLastPlaylist);

  // Each button keeps its own id; what a click posts is decided at click time from the current
  // play state and repeat mode.
  const auto makeButton = [this](int id) {
    auto* button = new ui::PNGButton(client_);
    connect(button, &QAbstractButton::clicked, this, [this, id] {
      // PLAY pauses while playing; REPEAT steps through the three modes.
      if (id == IdPlay) {
        // Without a logic, PLAY always posts IdPlay.
        postCommand(logic_ != nullptr && logic_->getPlayState() == PlayState::Playing ? IdPause : IdPlay);
      } else if (id == IdRepeatDefault) {
        // repeatMode_ 0 posts IdRepeatPlaylist, 1 posts IdRepeatTitle and 2 posts IdRepeatDefault;
        // the clamp sends an out-of-range mode such as 7 to index 2 and -1 to index 0.
        static constexpr int kNext[] = {IdRepeatPlaylist, IdRepeatTitle, IdRepeatDefault};
        postCommand(kNext[std::clamp(repeatMode_, 0, 2)]);
      } else {
        postCommand(id);
      }
    });
    return button;
  };
  prev_ = makeButton(IdPrevious);
  stop_ = makeButton(IdStop);
  play_ = makeButton(IdPlay);
  next_ = makeButton(IdNext);
  repeat_ = makeButton(IdRepeatDefault);
  shuffleButton_ = makeButton(IdShuffle);

  slider_ = new ui::SliderCtrl(client_);
  slider_->setEnabled(false);
  // Negative slider values are shown as a time of 0.
  slider_->setToolTipText([](int value) {
    return ui::timeText(static_cast<std::uint64_t>(std::max(0, value)), ui::TimeForm::LongMinutes);
  });
  connect(slider_, &ui::SliderCtrl::scrolled, this, &CVeltoDlg::onSliderScroll);

  volume_ = new QSlider(Qt::Horizontal, client_);
  // The range holds the volume fraction to three decimals: 250 is 0.25 of the device's dB range.
  // The slider stays hidden until refreshVolume finds a device volume.
  volume_->setRange(0, 1000);
  volume_->hide();
  // refreshVolume sets the value under a QSignalBlocker, so only the user's moves reach
  // setHardwareVolume and there is no loop back to the logic.
  connect(volume_, &QSlider::valueChanged, this, [this](int value) { setHardwareVolume(value / 1000.0); });

  const auto makeText = [this](Qt::Alignment align) {
    auto* label = new QLabel(client_);
    label->setAlignment(align | Qt::AlignVCenter);
    // Plain text, so tags that contain markup characters are shown as they are.
    label->setTextFormat(Qt::PlainText);
    return label;
  };
  title_ = makeText(Qt::AlignLeft);
  artist_ = makeText(Qt::AlignLeft);
  format_ = makeText(Qt::AlignLeft);
  elapsed_ = makeText(Qt::AlignLeft);
  total_ = makeText(Qt::AlignLeft);
  signal_ = makeText(Qt::AlignLeft);

  list_ = new ui::DropableListCtrl(client_);
  list_->setNotifyTarget(this);
  // The mark's column is too narrow for a word: its name is its tooltip.
  list_->playlistModel()->setHeaderLabels(
      {QString(), tr("Artist"), tr("Title"), tr("Duration"), tr("Album"), tr("Track"), tr("Format")}, {tr("Playing")});
  list_->playlistModel()->setNameOf([this](const TrackInfo& track) { return displayName(track); });
  // The model keeps a pointer to tracks_, not a copy; this is why the destructor clears it.
  list_->playlistModel()->setTracks(&tracks_);
  list_->applyFonts(logicalDpiY());
  connect(list_, &ui::DropableListCtrl::sortRequested, this, &CVeltoDlg::onSortRequested);
  connect(list_->headerCtrl(), &QWidget::customContextMenuRequested, this, &CVeltoDlg::showColumnMenu);

  summary_ = new QLabel(this);
  summary_->setTextFormat(Qt::PlainText);
  statusBar()->addWidget(summary_);
  connect(list_->playlistModel(), &ui::PlaylistModel::entriesEdited, this, &CVeltoDlg::showListSummary);

  filter_ = new QLineEdit(client_);
  filter_->setPlaceholderText(tr("Filter (Ctrl+F)"));
  filter_->setClearButtonEnabled(true);
  connect(filter_, &QLineEdit::textChanged, list_, &ui::DropableListCtrl::setFilterText);
  connect(list_, &ui::DropableListCtrl::deletePressed, this, [this] { onRemove(); });
  // contextMenuAt gives no menu when no row is hit; a chosen action carries its command id in
  // data() and runs at once through onCommand.
  connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    if (auto menu = contextMenuAt(pos)) {
      if (QAction* chosen = menu->exec(list_->viewport()->mapToGlobal(pos))) onCommand(chosen->data().toInt());
    }
  });
  applyLayout();
}

void CVeltoDlg::initialize() {
  // If initialize fails, ready_ stays false and listener_ stays null, so closeEvent accepts
  // without saving anything.
  if (logic_ == nullptr || !logic_->initialize()) return;  // a window without playback
  listener_ = std::make_shared<VLCallbackListener>(this);
  logic_->setListener(listener_);
  // loadSettings fills repeatMode_, shuffle_ and settings_.listColumns, which setRepeat,
  // setShuffleMode and setUpColumns use below.
  loadSettings();

  play_->setImages(QStringLiteral("btn_play_n"), QStringLiteral("btn_play_d"));
  stop_->setImages(QStringLiteral("btn_stop_n"), QStringLiteral("btn_stop_d"));
  prev_->setImages(QStringLiteral("btn_rew_n"), QStringLiteral("btn_rew_d"));
  next_->setImages(QStringLiteral("btn_ff_n"), QStringLiteral("btn_ff_d"));
  shuffleButton_->setImages(QStringLiteral("btn_shuffle_d"), QStringLiteral("btn_shuffle_d"));
  repeat_->setImages(QStringLiteral("btn_roop_n"), QStringLiteral("btn_roop_n"));

  setUpColumns();

  // The logic and the window both start from an empty list, and the model is told the whole list
  // changed, before the last playlist is read in.
  logic_->newPlaylist();
  tracks_.clear();
  cdDrives_.clear();
  list_->playlistModel()->entriesReplaced();
  reopenLastPlaylist();

  // The dialogs exist only when the logic started; without it their accessors return null.
  preferences_ = new ui::PreferencesDlg(this);
  openCd_ = new ui::OpenCDDlg(this);
  ramMode_ = new ui::RamModeDlg(this);
  about_ = new ui::AboutDlg(this);
  std::vector<_tagPluginVersionInfo> plugins;
  if (logic_->getVersionInfos(plugins)) about_->setPlugins(plugins);
  properties_ = new ui::PropertiesDlg(this);

  action(IdStop)->setChecked(true);
  action(IdPlay)->setChecked(false);
  action(IdPause)->setChecked(false);
  setRepeat(repeatMode_);
  setShuffleMode(shuffle_);
  applyLayout();
  applyFonts();
  // ready_ is set last, so a close during setup saves nothing.
  closing_ = false;
  ready_ = true;

  // Tests turn watchDevices off, or point systemRoot at a prepared folder.
  if (options_.watchDevices) {
    watcher_ = new ui::DeviceWatcher(options_.systemRoot, this);
    connect(watcher_, &ui::DeviceWatcher::changed, this, &CVeltoDlg::onDeviceChange);
    watcher_->start();
  }
  applyServerSetting();
  debug("OnInitDialog\n");
}

// A saved header keeps the user's order, widths and hidden columns; without
// one, Title takes what the other columns leave; even with every column
// shown they leave it room at the smallest window. The older width keys are not
// used for that: they come from a layout where Duration took the spare width.
void CVeltoDlg::setUpColumns() {
  using C = ui::PlaylistModel;
  ui::HeaderCtrl* header = list_->headerCtrl();
  header->setMinimumSectionSize(36);
  const QByteArray saved = QByteArray::fromBase64(QByteArray::fromStdString(settings_.listColumns));
  // A restored header is kept only when it has exactly ColumnCount sections; a header saved with a
  // different number of columns falls back to the defaults below.
  if (!saved.isEmpty() && header->restoreState(saved) && header->count() == C::ColumnCount) {
    header->setSectionResizeMode(C::Title, QHeaderView::Stretch);
    return;
  }
  for (const auto& [column, width] :
       {std::pair{C::Playing, 36}, std::pair{C::Artist, 120}, std::pair{C::Album, 120}, std::pair{C::Track, 48},
        std::pair{C::Format, 110}, std::pair{C::Duration, 100}}) {
    // Title gets no width because it stretches. With every column shown the fixed widths add up to
    // 534 pixels, under the 640-pixel minimum window width.
    list_->setColumnWidth(column, width);
  }
  header->setSectionResizeMode(C::Title, QHeaderView::Stretch);
  // Moving the six columns to visual places 1 to 6 in turn leaves Playing at place 0, giving
  // Playing, Track, Title, Artist, Album, Format, Duration.
  int visual = 1;
  for (const int column : {C::Track, C::Title, C::Artist, C::Album, C::Format, C::Duration}) {
    header->moveSection(header->visualIndex(column), visual++);
  }
  // Track and Album start hidden; the header's context menu (showColumnMenu) is the way to show
  // them.
  header->hideSection(C::Track);
  header->hideSection(C::Album);
}

void CVeltoDlg::loadSettings() {
  // An empty settingsPath option means the default path.
  settingsPath_ = options_.settingsPath.empty() ? Settings::defaultPath() : options_.settingsPath;
  settings_.read(settingsPath_);
  // A first start with no saved device asks the logic for one; writing the settings at once keeps
  // that choice in the file.
  if (settings_.device.empty()) settings_.device = logic_->getFirstStartDevice();
  writeSettings();
  restoreWindowGeometry();
  dsdOutput_ = dsdOutputFromConfig(settings_.decodeMode);
  expandToRam_ = settings_.ramMode != 0;
  shuffle_ = settings_.shuffleMode != 0;
  repeatMode_ = settings_.repeatMode;
  ramSizeMB_ = settings_.expandRamSize;
  deviceName_ = fromUtf8(settings_.device);
  // The RAM size in MB is handed over as an int.
  logic_->setConfig(settings_.device, expandToRam_, dsdOutput_, static_cast<int>(ramSizeMB_));
  logic_->setTrimEncoderDelay(settings_.trimEncoderDelay != 0);
  logic_->setResampling(settings_.resample != 0);
  // Each saved DoP answer per device is given back to the logic before playback.
  for (const auto& [name, takesDop] : settings_.dopDevices) logic_->setDopAnswer(name, takesDop);
  // This runs after setConfig, so the volume read is the configured device's.
  refreshVolume();
}

void CVeltoDlg::refreshVolume() {
  double db = 0;
  double low = 0;
  double high = 0;
  const bool has = logic_ != nullptr && logic_->getVolume(db, low, high);
  const QSignalBlocker quiet(volume_);
  // The layout is redone only when visibility actually changes, because TopPanelLayout places the
  // panel differently with the slider shown.
  if (volume_->isHidden() == has) {
    volume_->setVisible(has);
    applyLayout();
  }
  if (!has) return;
  volume_->setValue(static_cast<int>(std::lround(ui::volumeFraction(db, low, high) * 1000.0)));
  // A step of the arrow keys is a dB; the wheel moves three.
  volume_->setSingleStep(high > low ? std::max(1, static_cast<int>(std::lround(1000.0 / (high - low)))) : 1);
  volume_->setPageStep(volume_->singleStep() * 10);
  // The tooltip shows the current level with one decimal, for example "-12.5".
  volume_->setToolTip(tr("Volume %1 dB (the converter's own control)").arg(db, 0, 'f', 1));
}

bool CVeltoDlg::hardwareVolume(double& fraction) const {
  double db = 0;
  double low = 0;
  double high = 0;
  // On false the fraction is left unchanged.
  if (logic_ == nullptr || !logic_->getVolume(db, low, high)) return false;
  fraction = ui::volumeFraction(db, low, high);
  return true;
}

// Volume keys: on a device without its own volume control they do nothing;
// the samples are never scaled.
void CVeltoDlg::stepVolume(double step) {
  double db = 0;
  double low = 0;
  double high = 0;
  if (logic_ == nullptr || !logic_->getVolume(db, low, high)) return;
  // The new level is clamped to the device's range: at -1 dB with a high of 0, a +2 step gives 0.
  logic_->setVolume(std::clamp(db + step, low, high));
  refreshVolume();
  // modesChanged follows every volume change so that watchers read the new level.
  emit modesChanged();
}

void CVeltoDlg::setHardwareVolume(double fraction) {
  double db = 0;
  double low = 0;
  double high = 0;
  if (logic_ == nullptr || !logic_->getVolume(db, low, high)) return;
  logic_->setVolume(ui::volumeDb(fraction, low, high));
  refreshVolume();
  emit modesChanged();
}

// The saved record restores what was saved, frame and all. The four frame
// numbers are only a fallback for files written before it existed: taken as
// the inner size they make such a window one frame larger, once.
void CVeltoDlg::restoreWindowGeometry() {
  if (!settings_.geometry.empty() &&
      restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(settings_.geometry)))) {
    // A geometry that restores still goes through keepOnScreen, since the screens may have changed
    // since it was saved.
    keepOnScreen();
    return;
  }
  move(settings_.x, settings_.y);
  // The frame numbers are never allowed below the minimum size.
  resize(std::max(settings_.width, kMinWidth), std::max(settings_.height, kMinHeight));
  keepOnScreen();
}

// A window whose screen went away, one saved partly off it, or one saved at
// a smaller scale comes back whole on the screen it is nearest to.
void CVeltoDlg::keepOnScreen() {
  QRect frame = frameGeometry();
  QScreen* nearest = QGuiApplication::screenAt(frame.center());
  // When the frame's centre is on no screen, the window's own screen is used.
  if (nearest == nullptr) nearest = screen();
  if (nearest == nullptr) return;
  const QRect area = nearest->availableGeometry();
  // Until the window manager has framed the window, room for a title bar and borders.
  QSize border = frame.size() - size();
  if (border.height() <= 0) border = QSize(8, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this) + 8);
  // Example: an area of 1366x728 and a border of 8x38 allow at most 1358x690, so a 1400x800 window
  // becomes 1358x690; a result below the minimum size is raised to it.
  const QSize fits =
      size().boundedTo(QSize(area.width() - border.width(), area.height() - border.height())).expandedTo(minimumSize());
  // Only a window larger than the screen is made smaller.
  if (fits != size() && (width() > area.width() || height() > area.height())) {
    resize(fits);
    frame.setSize(fits + border);
  }
  QPoint at = frame.topLeft();
  // The frame is pushed inside the area with its left and top edges winning: with an area 1366
  // wide, a frame 800 wide at x 900 moves to 566.
  at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - frame.width())));
  at.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - frame.height())));
  if (at != frame.topLeft()) move(at);
}

void CVeltoDlg::collectAndWriteSettings() {
  // Both the geometry record and the four frame numbers are written, so restoreWindowGeometry has
  // its fallback.
  settings_.geometry = saveGeometry().toBase64().toStdString();
  const QRect frame = frameGeometry();
  settings_.x = frame.left();
  settings_.y = frame.top();
  settings_.width = frame.width();
  settings_.height = frame.height();
  settings_.device = utf8(deviceName_);
  settings_.decodeMode = static_cast<std::int32_t>(dsdOutput_);
  settings_.ramMode = expandToRam_ ? 1 : 0;
  settings_.shuffleMode = shuffle_ ? 1 : 0;
  settings_.repeatMode = repeatMode_;
  settings_.expandRamSize = ramSizeMB_;
  settings_.widthPlaying = list_->columnWidth(ui::PlaylistModel::Playing);
  settings_.widthArtist = list_->columnWidth(ui::PlaylistModel::Artist);
  settings_.widthTitle = list_->columnWidth(ui::PlaylistModel::Title);
  settings_.widthDuration = list_->columnWidth(ui::PlaylistModel::Duration);
  // The header's state is saved in base64, the form setUpColumns decodes.
  settings_.listColumns = list_->headerCtrl()->saveState().toBase64().toStdString();
  writeSettings();
}

void CVeltoDlg::writeSettings() {
  // With no settings path nothing is written; only a write that fails shows an error.
  if (settingsPath_.empty() || settings_.write(settingsPath_)) return;
  showError(PlayerErrors::SaveSettingsFailed, fromUtf8(settingsPath_));
}

void CVeltoDlg::applyLayout() {
  // client_ is null until buildWidgets has made it.
  if (client_ == nullptr) return;
  const int w = client_->width();
  const int h = client_->height();
  const ui::TopPanelLayout top = ui::TopPanelLayout::forWidth(w, !volume_->isHidden());
  picture_->setVisible(top.showLogo);
  if (top.showLogo) picture_->setGeometry(top.logo);
  prev_->setGeometry(top.previous);
  stop_->setGeometry(top.stop);
  play_->setGeometry(top.play);
  next_->setGeometry(top.next);
  repeat_->setGeometry(top.repeat);
  shuffleButton_->setGeometry(top.shuffle);
  art_->setGeometry(top.art);
  slider_->setGeometry(top.slider);
  elapsed_->setGeometry(top.elapsed);
  total_->setGeometry(top.total);
  title_->setGeometry(top.title);
  artist_->setGeometry(top.artist);
  volume_->setGeometry(top.volume);
  // Two text rows under the list: the format, then the signal path across the whole width.
  const int listTop = ui::TopPanelLayout::kHeight;
  // The list is one pixel wider than the client on each side, and 44 pixels are left below it for
  // the filter, format and signal rows; the height never goes below 0.
  list_->setGeometry(-1, listTop, w + 2, std::max(0, h - 44 - listTop));
  // The format box ends 4 pixels from the right edge: at a width of 800 it starts at x 481.
  format_->setGeometry(w - 319, h - 44, 315, 22);
  // The filter box is w - 340 wide, within 0 to 280: 280 at a width of 640, 160 at a width of 500.
  filter_->setGeometry(6, h - 43, std::clamp(w - 340, 0, 280), 20);
  signal_->setGeometry(6, h - 22, std::max(0, w - 12), 22);
  // The fit functions run after the labels have their new widths.
  fitTrackTexts();
  fitSignalPath();
}

void CVeltoDlg::applyFonts() {
  // 1080 stands in for the screen height when the window has no screen.
  const int height = screen() != nullptr ? screen()->geometry().height() : 1080;
  const ui::TrackFonts sizes = ui::TrackFonts::forScreen(logicalDpiY(), height);
  // Sizes come in tenths of a point: 105 becomes 10.5 pt. The title alone is bold (700).
  const auto font = [this](int tenths, int weight) {
    QFont f = client_->font();
    f.setPointSizeF(tenths / 10.0);
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
  };
  artist_->setFont(font(sizes.artist, 400));
  title_->setFont(font(sizes.title, 700));
  elapsed_->setFont(font(sizes.time, 400));
  total_->setFont(font(sizes.time, 400));
  format_->setFont(font(sizes.format, 400));
  signal_->setFont(font(sizes.format, 400));
  fitTrackTexts();
  fitSignalPath();
}

void CVeltoDlg::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  applyLayout();
}

void CVeltoDlg::quitWithoutQuestion() {
  // quitting_ is set first so that closeEvent skips the save prompt.
  quitting_ = true;
  // A dialog open at that moment would hold the close until it is answered.
  while (QWidget* modal = QApplication::activeModalWidget()) {
    // Modal dialogs are closed one by one; the loop stops when the window itself is modal or a
    // dialog refuses to close.
    if (modal == this || !modal->close()) break;
  }
  // If the close is refused, a later ordinary close asks again.
  if (!close()) quitting_ = false;
}

void CVeltoDlg::closeEvent(QCloseEvent* event) {
  // Before initialize has finished, or after a close has dropped the logic, the window closes
  // without saving.
  if (!ready_ || logic_ == nullptr) {
    event->accept();
    return;
  }
  // closing_ is true only while the prompt is open and during shutdown; a cancel resets it.
  closing_ = true;
  // Whatever is unsaved in the playlist survives as the last playlist.
  if (!quitting_ && !savePrompt()) {
    closing_ = false;
    event->ignore();
    return;
  }
  logic_->stop();
  collectAndWriteSettings();
  // The pending timed save is cancelled and done now, so no edit is lost and the timer cannot fire
  // after the logic is gone.
  lastPlaylistTimer_->stop();
  saveLastPlaylist();
  if (watcher_ != nullptr) watcher_->stop();
  if (mpdHost_ != nullptr) mpdHost_->stop();
  // The listener is detached and taken from the logic before logic_ is dropped; a null logic_ also
  // makes the destructor skip these steps.
  if (listener_) listener_->detach();
  logic_->setListener(nullptr);
  listener_.reset();
  logic_->stop();
  logic_ = nullptr;
  event->accept();
}

// "12 tracks, 54:10"; entries whose length is not read yet count as 0.
void CVeltoDlg::showListSummary() {
  if (tracks_.empty()) {
    summary_->clear();
    return;
  }
  double seconds = 0.0;
  // Example: durations of 200.5, unread (0) and 3049.5 seconds add up to 3250 seconds, shown as
  // 54:10.
  for (const TrackInfo& t : tracks_) seconds += t.duration > 0.0 ? t.duration : 0.0;
  const QString total = ui::durationText(seconds);
  // A single entry uses its own singular wording.
  summary_->setText(tracks_.size() == 1 ? tr("1 track, %1").arg(total)
                                        : tr("%1 tracks, %2").arg(QString::number(tracks_.size()), total));
}
