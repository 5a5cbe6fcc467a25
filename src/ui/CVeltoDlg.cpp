#include "ui/CVeltoDlg.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QShortcut>
#include <algorithm>
#include <array>
#include <cstring>

#include "logic/MediaRemovalBroadcast.h"
#include "platform/debug/DebugOutput.h"
#include "ui/DeviceWatcher.h"
#include "ui/ErrorTable.h"
#include "ui/ImageMap.h"
#include "ui/TrackFonts.h"
#include "ui/TrackText.h"
#include "ui/VLCallbackListener.h"
#include "ui/WindowEvent.h"
#include "ui/controls/DropableListCtrl.h"
#include "ui/controls/HeaderCtrl.h"
#include "ui/controls/MusicItem.h"
#include "ui/controls/PNGButton.h"
#include "ui/controls/SliderCtrl.h"
#include "ui/dialogs/AboutDlg.h"
#include "ui/dialogs/ErrorDlg.h"
#include "ui/dialogs/OpenCDDlg.h"
#include "ui/dialogs/PreferencesDlg.h"
#include "ui/dialogs/PropertiesDlg.h"
#include "ui/dialogs/RamModeDlg.h"

using ui::WindowEvent;

namespace {

const QColor kBackground(25, 25, 25);
constexpr int kDeviceNames = 10;
constexpr int kDeviceNameBytes = 32;
constexpr std::uint32_t kNoFileError = 0x00010300;

void debug(const char* text) { platform::debugOutput(text); }

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }
QString fromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool isPlayingState(int state) { return state == 1 || state == 4; }

}  // namespace

CVeltoDlg::CVeltoDlg(IVeltoLogicAPI* logic) : CVeltoDlg(logic, Options{}) {}

CVeltoDlg::CVeltoDlg(IVeltoLogicAPI* logic, Options options, QWidget* parent)
    : QMainWindow(parent), logic_(logic), options_(std::move(options)) {
  startTitle_ = QStringLiteral("Quelda");
  setWindowTitle(startTitle_);
  setWindowIcon(QIcon(QStringLiteral(":/png/quelda.png")));
  setMinimumSize(800, 600);
  resize(800, 600);
  buildWidgets();
  buildMenus();
  initialize();
}

CVeltoDlg::~CVeltoDlg() {
  if (listener_) listener_->detach();
  if (logic_ != nullptr && listener_) logic_->setListener(nullptr);
  QApplication::instance()->removeEventFilter(this);
}

// ---------------------------------------------------------------- building

void CVeltoDlg::buildWidgets() {
  client_ = new QWidget(this);
  client_->setAutoFillBackground(true);
  QPalette pal = client_->palette();
  pal.setColor(QPalette::Window, kBackground);
  pal.setColor(QPalette::WindowText, Qt::white);
  client_->setPalette(pal);
  setCentralWidget(client_);

  picture_ = new QLabel(client_);
  picture_->setScaledContents(true);
  picture_->setPixmap(QPixmap(QStringLiteral(":/png/logo.png")));

  const auto makeButton = [this](int id) {
    auto* button = new ui::PNGButton(client_);
    connect(button, &QAbstractButton::clicked, this, [this, id] {
      // PLAY pauses while playing; REPEAT steps through the three modes.
      if (id == IdPlay) {
        postCommand(logic_ != nullptr && logic_->getPlayState() == 1 ? IdPause : IdPlay);
      } else if (id == IdRepeatDefault) {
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
  slider_->setToolTipText([](int value) {
    return ui::timeText(static_cast<std::uint64_t>(std::max(0, value)), ui::TimeForm::LongMinutes);
  });
  connect(slider_, &ui::SliderCtrl::scrolled, this, &CVeltoDlg::onSliderScroll);

  const auto makeText = [this](Qt::Alignment align) {
    auto* label = new QLabel(client_);
    label->setAlignment(align | Qt::AlignVCenter);
    label->setTextFormat(Qt::PlainText);
    return label;
  };
  title_ = makeText(Qt::AlignLeft);
  artist_ = makeText(Qt::AlignLeft);
  format_ = makeText(Qt::AlignLeft);
  elapsed_ = makeText(Qt::AlignLeft);
  total_ = makeText(Qt::AlignLeft);

  list_ = new ui::DropableListCtrl(client_);
  list_->setNotifyTarget(this);
  list_->setColumnCount(4);
  list_->setHeaderLabels({tr("Playing"), tr("Artist"), tr("Title"), tr("Duration")});
  list_->applyFonts(logicalDpiY());
  connect(list_, &ui::DropableListCtrl::deletePressed, this, [this] { onRemove(); });
  connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    if (auto menu = contextMenuAt(pos)) {
      if (QAction* chosen = menu->exec(list_->viewport()->mapToGlobal(pos))) onCommand(chosen->data().toInt());
    }
  });
  applyLayout();
}

QAction* CVeltoDlg::addCommand(QMenu* menu, int id, const QString& text, bool checkable) {
  QAction* action = menu->addAction(text);
  action->setData(id);
  action->setCheckable(checkable);
  connect(action, &QAction::triggered, this, [this, id] { onCommand(id); });
  actions_[id] = action;
  return action;
}

void CVeltoDlg::buildMenus() {
  fileMenu_ = menuBar()->addMenu(tr("File"));
  addCommand(fileMenu_, IdOpen, tr("Open..."))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  addCommand(fileMenu_, IdOpenCD, tr("Open audio CD..."));
  addCommand(fileMenu_, IdAddFile, tr("Add file..."));
  addCommand(fileMenu_, IdRemoveFiles, tr("Remove  files"));
  fileMenu_->addSeparator();
  addCommand(fileMenu_, IdNewPlaylist, tr("New playlist"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
  addCommand(fileMenu_, IdLoadPlaylist, tr("Load playlist..."));
  addCommand(fileMenu_, IdSavePlaylist, tr("Save playlist..."))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  fileMenu_->addSeparator();
  addCommand(fileMenu_, IdExit, tr("Exit"));
  // Selection decides whether "Remove  files" is offered.
  connect(fileMenu_, &QMenu::aboutToShow, this,
          [this] { enableCommand(IdRemoveFiles, list_ != nullptr && !list_->selectedRows().empty()); });

  QMenu* playback = menuBar()->addMenu(tr("Playback"));
  addCommand(playback, IdStop, tr("Stop"), true);
  addCommand(playback, IdPause, tr("Pause"), true);
  addCommand(playback, IdPlay, tr("Play"), true);
  addCommand(playback, IdPrevious, tr("Previous"));
  addCommand(playback, IdNext, tr("Next"));
  playback->addSeparator();
  addCommand(playback, IdShuffle, tr("Shuffle (playlist)"), true);
  QMenu* order = playback->addMenu(tr("Order"));
  auto* orderGroup = new QActionGroup(this);
  for (const auto& [id, text] :
       {std::pair{IdRepeatDefault, tr("Default")}, std::pair{IdRepeatPlaylist, tr("Repeat (playlist)")},
        std::pair{IdRepeatTitle, tr("Repeat (title)")}}) {
    orderGroup->addAction(addCommand(order, id, text, true));
  }

  configureMenu_ = menuBar()->addMenu(tr("Configure"));
  addCommand(configureMenu_, IdPreferences, tr("Preferences..."));
  QMenu* help = menuBar()->addMenu(tr("Help"));
  addCommand(help, IdAbout, tr("About Quelda ..."));

  auto* selectAll = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_A), this);
  connect(selectAll, &QShortcut::activated, this, [this] { list_->selectAll(); });
}

void CVeltoDlg::initialize() {
  if (logic_ == nullptr || !logic_->initialize()) return;  // a window without playback
  listener_ = std::make_shared<VLCallbackListener>(this);
  logic_->setListener(listener_);
  loadSettings();

  play_->setImages(QStringLiteral("btn_play_n"), QStringLiteral("btn_play_d"));
  stop_->setImages(QStringLiteral("btn_stop_n"), QStringLiteral("btn_stop_d"));
  prev_->setImages(QStringLiteral("btn_rew_n"), QStringLiteral("btn_rew_d"));
  next_->setImages(QStringLiteral("btn_ff_n"), QStringLiteral("btn_ff_d"));
  shuffleButton_->setImages(QStringLiteral("btn_shuffle_d"), QStringLiteral("btn_shuffle_d"));
  repeat_->setImages(QStringLiteral("btn_roop_n"), QStringLiteral("btn_roop_n"));

  const int widths[] = {settings_.widthPlaying, settings_.widthArtist, settings_.widthTitle, settings_.widthDuration};
  for (int c = 0; c < 4; ++c) list_->setColumnWidth(c, std::max(80, widths[c]));
  list_->headerCtrl()->setMinimumSectionSize(80);

  logic_->newPlaylist();
  tracks_.clear();
  cdDrives_.clear();
  list_->clear();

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
  closing_ = false;
  ready_ = true;

  if (options_.watchDevices) {
    watcher_ = new ui::DeviceWatcher(options_.systemRoot, this);
    connect(watcher_, &ui::DeviceWatcher::changed, this, &CVeltoDlg::onDeviceChange);
    watcher_->start();
  }
  debug("OnInitDialog\n");
}

void CVeltoDlg::loadSettings() {
  settingsPath_ = options_.settingsPath.empty() ? Settings::defaultPath() : options_.settingsPath;
  settings_.read(settingsPath_);
  settings_.write(settingsPath_);
  // A position off the current screens (a monitor gone) moves to the edge.
  const QRect area = screen() != nullptr ? screen()->availableGeometry() : QRect(0, 0, 1920, 1080);
  const int x = settings_.x >= area.left() && settings_.x <= area.right() ? settings_.x : area.left();
  const int y = settings_.y >= area.top() && settings_.y <= area.bottom() ? settings_.y : area.top();
  move(x, y);
  resize(std::max(settings_.width, 800), std::max(settings_.height, 600));
  dsdNative_ = settings_.decodeMode != 0;
  expandToRam_ = settings_.ramMode != 0;
  shuffle_ = settings_.shuffleMode != 0;
  repeatMode_ = settings_.repeatMode;
  ramSizeMB_ = settings_.expandRamSize;
  deviceName_ = fromUtf8(settings_.device);
  logic_->setConfig(settings_.device, expandToRam_, dsdNative_, static_cast<int>(ramSizeMB_));
}

void CVeltoDlg::collectAndWriteSettings() {
  const QRect frame = frameGeometry();
  settings_.x = frame.left();
  settings_.y = frame.top();
  settings_.width = frame.width();
  settings_.height = frame.height();
  settings_.device = utf8(deviceName_);
  settings_.decodeMode = dsdNative_ ? 1 : 0;
  settings_.ramMode = expandToRam_ ? 1 : 0;
  settings_.shuffleMode = shuffle_ ? 1 : 0;
  settings_.repeatMode = repeatMode_;
  settings_.expandRamSize = ramSizeMB_;
  settings_.widthPlaying = list_->columnWidth(0);
  settings_.widthArtist = list_->columnWidth(1);
  settings_.widthTitle = list_->columnWidth(2);
  settings_.widthDuration = list_->columnWidth(3);
  if (!settingsPath_.empty()) settings_.write(settingsPath_);
}

void CVeltoDlg::applyLayout() {
  if (client_ == nullptr) return;
  const int w = client_->width();
  const int h = client_->height();
  picture_->setGeometry(29, 24, 170, 45);
  prev_->setGeometry(224, 26, 60, 60);
  stop_->setGeometry(292, 26, 60, 60);
  play_->setGeometry(357, 11, 90, 90);
  next_->setGeometry(450, 26, 60, 60);
  repeat_->setGeometry(335, 96, 40, 40);
  shuffleButton_->setGeometry(427, 96, 40, 40);
  slider_->setGeometry(505, 91, 282, 48);
  elapsed_->setGeometry(525, 73, 100, 18);
  total_->setGeometry(667, 73, 100, 18);
  title_->setGeometry(525, 19, w - 530, 23);
  artist_->setGeometry(525, 44, w - 530, 22);
  list_->setGeometry(-1, 144, w + 2, std::max(0, h - 22 - 144));
  format_->setGeometry(w - 319, h - 22, 315, 22);
}

void CVeltoDlg::applyFonts() {
  const int height = screen() != nullptr ? screen()->geometry().height() : 1080;
  const ui::TrackFonts sizes = ui::TrackFonts::forScreen(logicalDpiY(), height);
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
}

void CVeltoDlg::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  applyLayout();
}

ui::PNGButton* CVeltoDlg::button(int id) const {
  switch (id) {
    case IdPrevious: return prev_;
    case IdStop: return stop_;
    case IdPlay: return play_;
    case IdNext: return next_;
    case IdShuffle: return shuffleButton_;
    case IdRepeatDefault: return repeat_;
    default: return nullptr;
  }
}

QAction* CVeltoDlg::action(int id) const {
  const auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

void CVeltoDlg::enableCommand(int id, bool on) {
  if (QAction* a = action(id)) a->setEnabled(on);
  if (ui::PNGButton* b = button(id)) b->setEnabled(on);
  if (id == IdPause) play_->setEnabled(on || action(IdPlay)->isEnabled());
}

void CVeltoDlg::postCommand(int id) {
  QCoreApplication::postEvent(this, new WindowEvent(WindowEvent::Command, 0, static_cast<std::uint64_t>(id)));
}

// Clicks made while a command ran are dropped rather than replayed.
void CVeltoDlg::discardQueuedMouseInput() {
  discardingMouse_ = true;
  QApplication::instance()->installEventFilter(this);
  QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
  QApplication::instance()->removeEventFilter(this);
  discardingMouse_ = false;
}

bool CVeltoDlg::eventFilter(QObject* watched, QEvent* event) {
  if (discardingMouse_ && event->spontaneous()) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick: return true;
      default: break;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void CVeltoDlg::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape: event->accept(); return;  // never close or act
    case Qt::Key_Delete: onRemove(); return;
    default: QMainWindow::keyPressEvent(event);
  }
}

// ---------------------------------------------------------------- commands

void CVeltoDlg::onCommand(int id) {
  if (!ready_ && id != IdExit && id != IdAbout) return;
  switch (id) {
    case IdOpen: onOpen(); break;
    case IdOpenCD: onOpenCD(); break;
    case IdAddFile: onAddFile(); break;
    case IdRemoveFiles:
    case IdContextRemove: onRemove(); break;
    case IdNewPlaylist: onNewPlaylist(); break;
    case IdLoadPlaylist: onLoadPlaylist(); break;
    case IdSavePlaylist: onSavePlaylist(); break;
    case IdExit: close(); break;
    case IdStop: onStop(); break;
    case IdPause: onPause(); break;
    case IdPlay: onPlay(); break;
    case IdPrevious: onPrevious(); break;
    case IdNext: onNext(); break;
    case IdShuffle: setShuffleMode(!shuffle_); break;
    case IdRepeatDefault: setRepeat(0); break;
    case IdRepeatPlaylist: setRepeat(1); break;
    case IdRepeatTitle: setRepeat(2); break;
    case IdPreferences: onPreferences(); break;
    case IdAbout: onAbout(); break;
    case IdContextPlay: onPlaySelected(); break;
    case IdContextProperties: onProperties(); break;
    default: break;
  }
}

void CVeltoDlg::onPlay() {
  debug("OnPlay\n");
  enableCommand(IdPlay, false);
  int index = logic_->getCurrentIndex();
  if (index < 0) {
    index = logic_->getFirstIndex();
  } else if (logic_->isSkipped(index)) {
    index = logic_->getFollowingIndex();
    if (index < 0) index = logic_->getFirstIndex();
  }
  if (!logic_->playIndex(index, false)) enableCommand(IdPlay, true);
  discardQueuedMouseInput();
}

void CVeltoDlg::onPause() {
  debug("OnPause\n");
  enableCommand(IdPause, false);
  const bool ok = logic_->getPlayState() == 3 ? logic_->play(currentIndex_) : logic_->pause();
  if (!ok) enableCommand(IdPause, true);
  discardQueuedMouseInput();
}

void CVeltoDlg::onStop() {
  debug("OnStop\n");
  enableCommand(IdStop, false);
  if (!logic_->stop()) enableCommand(IdStop, true);
  discardQueuedMouseInput();
}

void CVeltoDlg::onPrevious() {
  debug("OnPrev\n");
  enableCommand(IdPrevious, false);
  const bool ok = logic_->previous();
  currentIndex_ = logic_->getCurrentIndex();
  if (!ok || currentIndex_ == -1) enableCommand(IdPrevious, true);
  discardQueuedMouseInput();
}

void CVeltoDlg::onNext() {
  debug("OnNext\n");
  enableCommand(IdNext, false);
  const bool ok = logic_->next();
  currentIndex_ = logic_->getCurrentIndex();
  if (!ok || currentIndex_ == -1) enableCommand(IdNext, true);
  discardQueuedMouseInput();
}

void CVeltoDlg::onPlaySelected() {
  debug("OnPlaySelected\n");
  const std::vector<int> selected = selectedIndexes();
  if (selected.size() != 1) return;
  logic_->playIndex(selected.front(), true);
  discardQueuedMouseInput();
}

void CVeltoDlg::setRepeat(int mode) {
  repeatMode_ = mode;
  const QString image = mode == 0   ? QStringLiteral("btn_roop_d")
                        : mode == 1 ? QStringLiteral("btn_roop_n")
                                    : QStringLiteral("btn_roop_1_n");
  repeat_->setImages(image, image);
  if (QAction* a = action(IdRepeatDefault + std::clamp(mode, 0, 2))) a->setChecked(true);
  if (logic_ != nullptr) logic_->setRepeatMode(mode);
  emit modesChanged();
}

void CVeltoDlg::setShuffleMode(bool on) {
  shuffle_ = on;
  const QString image = on ? QStringLiteral("btn_shuffle_n") : QStringLiteral("btn_shuffle_d");
  shuffleButton_->setImages(image, image);
  action(IdShuffle)->setChecked(on);
  if (logic_ != nullptr) logic_->setShuffle(on);
  emit modesChanged();
}

std::vector<int> CVeltoDlg::selectedIndexes() const { return list_->selectedRows(); }

QString CVeltoDlg::displayName(const TrackInfo& track) const {
  if (!track.title.empty()) return fromUtf8(track.title);
  return logic_ != nullptr ? fromUtf8(logic_->getFileName(track.path.c_str())) : ui::fileNameOf(fromUtf8(track.path));
}

const TrackInfo* CVeltoDlg::playingTrack() const {
  return shownState_ == 1 || shownState_ == 3 ? currentTrack() : nullptr;
}

std::uint64_t CVeltoDlg::playTime() const { return logic_ != nullptr ? logic_->getPlayTime() : 0; }

const TrackInfo* CVeltoDlg::currentTrack() const {
  if (currentIndex_ < 0 || currentIndex_ >= static_cast<int>(tracks_.size())) return nullptr;
  return &tracks_[static_cast<std::size_t>(currentIndex_)];
}

// ---------------------------------------------------------------- playlist

bool CVeltoDlg::rebuildList() {
  list_->setUpdatesEnabled(false);
  list_->clear();
  enableCommand(IdRemoveFiles, false);
  currentIndex_ = logic_->getCurrentIndex();
  QList<QTreeWidgetItem*> rows;
  rows.reserve(static_cast<qsizetype>(tracks_.size()));
  for (const TrackInfo& track : tracks_) {
    rows.append(new ui::MusicItem(displayName(track), fromUtf8(track.artist), ui::durationText(track.duration)));
  }
  list_->addTopLevelItems(rows);
  list_->setUpdatesEnabled(true);
  const int state = logic_->getPlayState();
  if (state == 1 || state == 3) {
    ui::MusicItem* item = list_->musicItem(currentIndex_);
    if (item == nullptr) return false;
    item->playing = true;
    list_->viewport()->update();
  }
  return true;
}

void CVeltoDlg::addFiles(const QStringList& paths, int insertAt) {
  std::vector<std::string> utf8Paths;
  utf8Paths.reserve(static_cast<std::size_t>(paths.size()));
  for (const QString& path : paths) utf8Paths.push_back(utf8(path));
  std::vector<TrackInfo> out;
  if (!logic_->addFiles(out, utf8Paths, insertAt)) return;
  tracks_ = std::move(out);
  currentIndex_ = logic_->getCurrentIndex();
  rebuildList();
}

void CVeltoDlg::addDroppedFiles(const QStringList& paths, int insertAt) {
  if (!ready_) return;
  QStringList files;
  for (const QString& path : paths) {
    if (path.isEmpty() || path.size() > 259 || QFileInfo(path).isDir()) continue;
    files.append(path);
  }
  if (!files.isEmpty()) addFiles(files, insertAt);
}

void CVeltoDlg::onFilesDropped(const QStringList& paths, int insertAt) {
  debug("OnDropFiles\n");
  QApplication::setOverrideCursor(Qt::WaitCursor);
  addDroppedFiles(paths, insertAt);
  QApplication::restoreOverrideCursor();
}

void CVeltoDlg::onMoveRows(int target) {
  const std::vector<int> selected = selectedIndexes();
  if (selected.empty() || target < -1 || target >= static_cast<int>(tracks_.size())) return;
  std::vector<TrackInfo> out;
  if (!logic_->moveTracks(out, selected, target)) return;
  tracks_ = std::move(out);
  currentIndex_ = logic_->getCurrentIndex();
  list_->moveSelectedRows(target);
}

void CVeltoDlg::onRemove() {
  if (!ready_) return;
  debug("OnRemove\n");
  const std::vector<int> selected = selectedIndexes();
  if (selected.empty()) return;
  const bool currentRemoved = std::find(selected.begin(), selected.end(), currentIndex_) != selected.end();
  std::vector<TrackInfo> out;
  if (!logic_->removeTracks(out, selected)) return;
  if (currentRemoved) logic_->stop();
  tracks_ = std::move(out);
  currentIndex_ = logic_->getCurrentIndex();
  rebuildList();
  if (tracks_.empty()) leaveCdMode();
}

std::unique_ptr<QMenu> CVeltoDlg::contextMenuAt(const QPoint& viewportPos) {
  if (!ready_ || !list_->indexAt(viewportPos).isValid()) return nullptr;
  auto menu = std::make_unique<QMenu>(this);
  const bool single = list_->selectedRows().size() <= 1;
  const auto add = [&menu](int id, const QString& text) { menu->addAction(text)->setData(id); };
  if (single) add(IdContextPlay, tr("Play"));
  add(IdContextRemove, tr("Remove"));
  if (single) add(IdContextProperties, tr("Properties"));
  return menu;
}

QStringList CVeltoDlg::askForAudioFiles(const QString& title) {
  QFileDialog dialog(this, title);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setNameFilters(
      {tr("All Music File (*.wav;*.mp3;*.DFF;*.DSF;*.AIFF;*.AIF;*.M4A;*.FLAC;)") +
           QStringLiteral(" (*.wav *.mp3 *.dff *.dsf *.aiff *.aif *.m4a *.flac)"),
       tr("WAVE File (*.wav;)") + QStringLiteral(" (*.wav)"), tr("MP3 File (*.mp3;)") + QStringLiteral(" (*.mp3)"),
       tr("DFF (*.DFF;)") + QStringLiteral(" (*.dff)"), tr("DSF (*.DSF;)") + QStringLiteral(" (*.dsf)"),
       tr("AIFF,AIF (*.AIFF;*.AIF;)") + QStringLiteral(" (*.aiff *.aif)"),
       tr("M4A (*.M4A;)") + QStringLiteral(" (*.m4a)"), tr("FLAC (*.FLAC;)") + QStringLiteral(" (*.flac)")});
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  if (dialog.exec() != QDialog::Accepted) return {};
  QStringList existing;
  for (const QString& path : dialog.selectedFiles()) {
    if (QFileInfo(path).isFile()) existing.append(path);
  }
  if (existing.isEmpty()) showError(kNoFileError);
  return existing;
}

void CVeltoDlg::onOpen() {
  debug("OnOpen\n");
  if (!savePrompt()) return;
  const QStringList files = askForAudioFiles(tr("Open"));
  if (files.isEmpty()) return;
  logic_->newPlaylist();
  tracks_.clear();
  cdDrives_.clear();
  leaveCdMode();
  addFiles(files, -1);
}

void CVeltoDlg::onAddFile() {
  debug("OnAddFile\n");
  const QStringList files = askForAudioFiles(tr("Add file"));
  if (!files.isEmpty()) addFiles(files, -1);
}

void CVeltoDlg::onNewPlaylist() {
  debug("OnNewPlaylist\n");
  if (!savePrompt()) return;
  logic_->newPlaylist();
  tracks_.clear();
  cdDrives_.clear();
  rebuildList();
  leaveCdMode();
}

void CVeltoDlg::onLoadPlaylist() {
  debug("OnLoadPlaylist\n");
  if (!savePrompt()) return;
  const QString path = QFileDialog::getOpenFileName(this, tr("Load playlist"), {}, tr("playlist (*.ppl)"));
  if (path.isEmpty()) return;
  std::vector<TrackInfo> out;
  if (!logic_->openPlaylist(out, utf8(path).c_str())) return;
  tracks_ = std::move(out);
  leaveCdMode();
  rebuildList();
}

bool CVeltoDlg::onSavePlaylist() {
  debug("OnSavePlaylist\n");
  QFileDialog dialog(this, tr("Save playlist"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter(tr("playlist (*.ppl)"));
  dialog.setDefaultSuffix(QStringLiteral("ppl"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  return logic_->savePlaylist(utf8(dialog.selectedFiles().front()).c_str());
}

bool CVeltoDlg::savePrompt() {
  if (cdMode_ || logic_->isPlaylistSaved()) return true;
  const auto answer = QMessageBox::question(this, QString(), tr("Playlist has been changed. Do you want to save?"),
                                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  if (answer == QMessageBox::Cancel) return false;
  if (answer == QMessageBox::No) return true;
  return onSavePlaylist();
}

void CVeltoDlg::enterCdMode() {
  cdMode_ = true;
  enableCommand(IdAddFile, false);
  enableCommand(IdSavePlaylist, false);
  list_->setAcceptDrops(false);
  list_->viewport()->setAcceptDrops(false);
}

void CVeltoDlg::leaveCdMode() {
  cdMode_ = false;
  enableCommand(IdAddFile, true);
  enableCommand(IdSavePlaylist, true);
  list_->setAcceptDrops(true);
  list_->viewport()->setAcceptDrops(true);
}

// ---------------------------------------------------------------- dialogs

void CVeltoDlg::centreOver(QWidget* dialog) {
  dialog->adjustSize();
  const QRect frame = frameGeometry();
  dialog->move(frame.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
}

bool CVeltoDlg::refreshPreferences() {
  std::vector<std::array<char, kDeviceNameBytes>> buffers(kDeviceNames);
  char* names[kDeviceNames];
  for (int i = 0; i < kDeviceNames; ++i) {
    buffers[static_cast<std::size_t>(i)].fill('\0');
    names[i] = buffers[static_cast<std::size_t>(i)].data();
  }
  int count = 0;
  logic_->getDeviceList(names, kDeviceNames, &count, false);
  QStringList list;
  for (int i = 0; i < std::clamp(count, 0, kDeviceNames); ++i) {
    list.append(QString::fromUtf8(names[i], static_cast<qsizetype>(strnlen(names[i], kDeviceNameBytes))));
  }
  return preferences_->refresh(list, deviceName_, dsdNative_, expandToRam_, ramSizeMB_, cdMode_);
}

void CVeltoDlg::onPreferences() {
  debug("OnPreferences\n");
  if (!refreshPreferences()) return;
  centreOver(preferences_);
  preferences_->show();
}

void CVeltoDlg::onPreferencesClosed(bool ok) {
  if (!ok) return;
  dsdNative_ = preferences_->dsdNativeChecked();
  expandToRam_ = preferences_->expandToRamChecked();
  deviceName_ = preferences_->selectedDevice();
  ramSizeMB_ = static_cast<unsigned>(std::max(0, preferences_->ramSizeMB()));
  logic_->setConfig(utf8(deviceName_), expandToRam_, dsdNative_, static_cast<int>(ramSizeMB_));
  logic_->clearSkipped();
  collectAndWriteSettings();
}

void CVeltoDlg::refreshCdDrives() {
  logic_->getCDDrives(cdDrives_);
  QStringList names;
  for (const CdDriveInfo& drive : cdDrives_) names.append(fromUtf8(drive.name));
  openCd_->setDrives(names);
}

void CVeltoDlg::onOpenCD() {
  debug("OnOpenCD\n");
  if (!savePrompt()) return;
  refreshCdDrives();
  centreOver(openCd_);
  openCd_->show();
}

void CVeltoDlg::onOpenCdClosed(bool ok) {
  if (!ok) return;
  const int row = openCd_->selectedRow();
  if (row < 0 || row >= static_cast<int>(cdDrives_.size())) return;
  const char letter = cdDrives_[static_cast<std::size_t>(row)].letter;
  if (logic_->newPlaylist()) {
    tracks_.clear();
    if (!rebuildList()) return;
    leaveCdMode();
  }
  std::vector<TrackInfo> out;
  logic_->openCD(letter, out);
  tracks_ = std::move(out);
  rebuildList();
  if (!tracks_.empty()) enterCdMode();
}

void CVeltoDlg::onAbout() {
  debug("OnAbout\n");
  if (about_ == nullptr) return;
  centreOver(about_);
  about_->show();
}

void CVeltoDlg::onProperties() {
  const std::vector<int> selected = selectedIndexes();
  if (selected.size() != 1) return;
  const TrackInfo& track = tracks_[static_cast<std::size_t>(selected.front())];
  const QString path = fromUtf8(track.path);
  const QString name = logic_ != nullptr ? fromUtf8(logic_->getFileName(track.path.c_str())) : ui::fileNameOf(path);
  properties_->setEntry(name, fromUtf8(track.title), fromUtf8(track.artist));
  centreOver(properties_);
  properties_->show();
}

void CVeltoDlg::showError(std::uint32_t code) {
  const bool first = errors_ == nullptr;
  if (first) errors_ = new ui::ErrorDlg(this);
  if (closing_) {
    const auto message = ui::ErrorTable::message(code, QString());
    if (message) errors_->addMessage(*message);
    QMessageBox::critical(this, tr("Error"), message.value_or(QString()), QMessageBox::Ok);
    return;
  }
  if (first) centreOver(errors_);
  errors_->show();
  const QString path = logic_ != nullptr ? QString::fromUtf8(logic_->getCurrentPath()) : QString();
  auto message = ui::ErrorTable::message(code, path);
  if (!message) return;
  // Device errors (categories 7 and 8) come with the device's own words: who holds the card.
  const unsigned category = (code >> 16) & 0xFFu;
  if (logic_ != nullptr && (category == 0x07 || category == 0x08)) {
    if (const std::string detail = logic_->getDeviceErrorDetail(); !detail.empty())
      *message += QStringLiteral(" - ") + QString::fromStdString(detail);
  }
  errors_->addMessage(*message);
}

// ---------------------------------------------------------------- reports

void CVeltoDlg::customEvent(QEvent* event) {
  if (!WindowEvent::isWindowEvent(event)) {
    QMainWindow::customEvent(event);
    return;
  }
  const auto& report = *static_cast<const WindowEvent*>(event);
  // After shutdown only errors are still shown.
  if ((logic_ == nullptr || !ready_) && report.code() != WindowEvent::Error) return;
  handle(report);
}

void CVeltoDlg::handle(const WindowEvent& event) {
  switch (event.code()) {
    case WindowEvent::PlayState: onPlayState(static_cast<int>(event.value()), event.arg()); break;
    case WindowEvent::PlayTime: onPlayTime(event.value()); break;
    case WindowEvent::TrackFinished: logic_->continueAfterTrack(); break;
    case WindowEvent::RamLoadProgress: onRamLoadProgress(event.value()); break;
    case WindowEvent::RamLoadCompleted:
      debug("completedRamLoad\n");
      if (ramMode_->isVisible()) ramMode_->hide();
      break;
    case WindowEvent::RamLoadStopped:
      logic_->stop();
      if (ramMode_->isVisible()) ramMode_->hide();
      break;
    case WindowEvent::Error: showError(static_cast<std::uint32_t>(event.value())); break;
    case WindowEvent::PlaylistEnd: logic_->endOfPlaylist(); break;
    case WindowEvent::RestartAt: logic_->restartAt(event.trackId ? &*event.trackId : nullptr); break;
    case WindowEvent::PreloadRequest: logic_->preloadNext(event.trackId ? &*event.trackId : nullptr); break;
    case WindowEvent::PreferencesClosed: onPreferencesClosed(event.value() == 1); break;
    case WindowEvent::OpenCdClosed: onOpenCdClosed(event.value() == 1); break;
    case WindowEvent::RamModeCancel: logic_->stop(); break;
    case WindowEvent::Command: onCommand(static_cast<int>(event.value())); break;
    case WindowEvent::FilesDropped: onFilesDropped(event.paths, event.arg()); break;
    case WindowEvent::MoveRows: onMoveRows(event.arg()); break;
    case WindowEvent::PlaySelected: onPlaySelected(); break;
  }
}

void CVeltoDlg::onPlayState(int state, int index) {
  for (int id : {IdPlay, IdStop, IdPrevious, IdNext, IdPause}) enableCommand(id, true);
  const int shown = state == 4 ? 1 : state;
  // A restart of the playing entry (4) still refreshes the position and texts.
  if (shown == shownState_ && state != 4 && index == shownIndex_) return;
  const bool entryChanged = index != shownIndex_ || state == 4;
  shownState_ = shown;
  shownIndex_ = index;
  currentIndex_ = logic_->getCurrentIndex();
  if (isPlayingState(state)) {
    debug("changePlayStatus play\n");
    list_->clearSelection();
    for (int row = 0; row < list_->topLevelItemCount(); ++row) list_->musicItem(row)->playing = row == index;
    if (QTreeWidgetItem* item = list_->topLevelItem(index)) {
      item->setSelected(true);
      list_->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
      list_->scrollToItem(item);
    }
    list_->viewport()->update();
    const TrackInfo* track = currentTrack();
    const auto seconds = track != nullptr ? ui::wholeSeconds(track->duration) : 0;
    slider_->setRange(0, static_cast<int>(std::min<std::uint64_t>(seconds, INT32_MAX)));
    slider_->setPageStep(0);
    if (entryChanged) slider_->setValue(0);
    slider_->setEnabled(true);
    play_->setImages(QStringLiteral("btn_pause_n"), QStringLiteral("btn_pause_d"));
    updateTrackTexts();
    for (int id : {IdOpen, IdOpenCD, IdNewPlaylist, IdLoadPlaylist, IdSavePlaylist}) enableCommand(id, false);
    configureMenu_->menuAction()->setEnabled(false);
    action(IdPlay)->setChecked(true);
    action(IdStop)->setChecked(false);
    action(IdPause)->setChecked(false);
  } else if (state == 2) {
    debug("changePlayStatus stop\n");
    for (int row = 0; row < list_->topLevelItemCount(); ++row) list_->musicItem(row)->playing = false;
    list_->viewport()->update();
    slider_->setRange(0, 100);
    slider_->setValue(0);
    slider_->setEnabled(false);
    play_->setImages(QStringLiteral("btn_play_n"), QStringLiteral("btn_play_d"));
    updateTrackTexts();
    for (int id : {IdOpen, IdOpenCD, IdNewPlaylist, IdLoadPlaylist}) enableCommand(id, true);
    enableCommand(IdSavePlaylist, !cdMode_);
    configureMenu_->menuAction()->setEnabled(true);
    action(IdStop)->setChecked(true);
    action(IdPlay)->setChecked(false);
    action(IdPause)->setChecked(false);
  } else if (state == 3) {
    debug("changePlayStatus pause\n");
    play_->setImages(QStringLiteral("btn_play_n"), QStringLiteral("btn_play_d"));
    action(IdPlay)->setChecked(false);
    action(IdStop)->setChecked(false);
    action(IdPause)->setChecked(true);
  }
  emit playStateShown();
}

void CVeltoDlg::updateTrackTexts() {
  const int state = logic_->getPlayState();
  currentIndex_ = logic_->getCurrentIndex();
  const TrackInfo* track = currentTrack();
  if ((state != 1 && state != 3) || track == nullptr) {
    setWindowTitle(startTitle_);
    for (QLabel* label : {title_, artist_, elapsed_, total_, format_}) label->clear();
    return;
  }
  const QString name = displayName(*track);
  title_->setText(name);
  artist_->setText(fromUtf8(track->artist));
  setWindowTitle(name + QStringLiteral(" - ") + startTitle_);
  total_->setText(ui::timeText(ui::wholeSeconds(track->duration), ui::TimeForm::LongMinutes));
  elapsed_->setText(ui::timeText(logic_->getPlayTime(), ui::TimeForm::LongMinutes));
  format_->setText(ui::formatText(track->format));
}

void CVeltoDlg::onPlayTime(std::uint64_t seconds) {
  const TrackInfo* track = currentTrack();
  if (platform::debugOutputEnabled()) {
    const std::string line =
        "changePlayTime time[" + std::to_string(seconds) + "sec / " +
        std::to_string(track != nullptr ? static_cast<int>(ui::wholeSeconds(track->duration)) : 0) + "sec]\n";
    debug(line.c_str());
  }
  if (!thumbDragging_ && !trackClicked_)
    slider_->setValue(static_cast<int>(std::min<std::uint64_t>(seconds, INT32_MAX)));
  elapsed_->setText(ui::timeText(seconds, ui::TimeForm::LongMinutes));
}

void CVeltoDlg::onRamLoadProgress(std::uint64_t seconds) {
  // The first reports can come before the state report that names the entry
  // being loaded; the logic already knows it.
  const int index = logic_->getCurrentIndex();
  const TrackInfo* track =
      index >= 0 && index < static_cast<int>(tracks_.size()) ? &tracks_[static_cast<std::size_t>(index)] : nullptr;
  const auto total = track != nullptr ? ui::wholeSeconds(track->duration) : 0;
  if (!ramMode_->isVisible()) {
    centreOver(ramMode_);
    ramMode_->show();
  }
  ramMode_->setProgress(static_cast<int>(std::min<std::uint64_t>(total, INT32_MAX)),
                        static_cast<int>(std::min<std::uint64_t>(seconds, INT32_MAX)));
  if (platform::debugOutputEnabled()) {
    const std::string line =
        "changeRamLoadTime time[" + std::to_string(seconds) + "sec / " + std::to_string(total) + "sec]\n";
    debug(line.c_str());
  }
}

void CVeltoDlg::onSliderScroll(int code, int position) {
  using S = ui::SliderCtrl;
  bool seekNow = false;
  switch (code) {
    case S::PageLeft:
    case S::PageRight: trackClicked_ = true; break;
    case S::ThumbTrack:
      thumbDragging_ = true;
      thumbValue_ = position;
      break;
    case S::ThumbPosition:
      if (thumbDragging_) {
        thumbDragging_ = false;
        seekNow = true;
      }
      break;
    case S::EndScroll:
      if (trackClicked_) {
        trackClicked_ = false;
        seekNow = true;
      }
      break;
    default: break;
  }
  if (!seekNow || logic_ == nullptr) return;
  const TrackInfo* track = currentTrack();
  const int span = slider_->maximum() - slider_->minimum();
  std::uint64_t seconds = 0;
  if (track != nullptr && span > 0) {
    const double value = slider_->value() * track->duration / span;
    seconds = value > 0 ? static_cast<std::uint64_t>(value) : 0;
  }
  seekTo(seconds);
}

void CVeltoDlg::seekTo(std::uint64_t seconds) {
  if (logic_ == nullptr) return;
  const bool ok = logic_->seek(seconds);
  elapsed_->setText(ui::timeText(seconds, ui::TimeForm::LongMinutes));
  if (ok) emit seeked(seconds);
}

void CVeltoDlg::onDeviceChange() {
  if (!ready_ || logic_ == nullptr) return;
  debug("OnDeviceChange\n");
  refreshPreferences();
  if (logic_->isCDDriveLost()) {
    logic_->stop();
    logic_->newPlaylist();
    tracks_.clear();
    rebuildList();
    leaveCdMode();
  }
  refreshCdDrives();
  if (openCd_->isVisible()) openCd_->resetSelection();
  if (const std::uint32_t removed = watcher_ != nullptr ? watcher_->takeRemovedMedia() : 0; removed != 0) {
    MediaRemovalBroadcast removal;
    removal.unitMask = removed;
    std::vector<TrackInfo> out;
    if (logic_->handleMediaRemoval(out, MediaRemovalBroadcast::kMediaRemovalComplete, &removal)) {
      tracks_ = std::move(out);
      currentIndex_ = logic_->getCurrentIndex();
      rebuildList();
      if (tracks_.empty()) leaveCdMode();
    }
  }
}

// ---------------------------------------------------------------- shutdown

void CVeltoDlg::closeEvent(QCloseEvent* event) {
  if (!ready_ || logic_ == nullptr) {
    event->accept();
    return;
  }
  closing_ = true;
  if (!savePrompt()) {
    closing_ = false;
    event->ignore();
    return;
  }
  logic_->stop();
  collectAndWriteSettings();
  if (watcher_ != nullptr) watcher_->stop();
  if (listener_) listener_->detach();
  logic_->setListener(nullptr);
  listener_.reset();
  logic_->stop();
  logic_ = nullptr;
  event->accept();
}
