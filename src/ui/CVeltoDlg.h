// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMainWindow>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "logic/CdDriveInfo.h"
#include "logic/IVeltoLogicAPI.h"
#include "logic/PlayState.h"
#include "logic/Settings.h"
#include "logic/TrackInfo.h"
#include "ui/WindowEvent.h"
#include "ui/mpris/MprisHost.h"

class QAction;
class QLabel;
class QLineEdit;
class QSlider;
class QMenu;
class QTimer;

namespace ui {
class AboutDlg;
class AlbumArt;
class ArtView;
class DeviceWatcher;
class DropableListCtrl;
class ErrorDlg;
class MpdHost;
class OpenCDDlg;
class PNGButton;
class PreferencesDlg;
class PropertiesDlg;
class RamModeDlg;
class SliderCtrl;
class WindowEvent;
}  // namespace ui

// The main window: transport buttons, position slider, track texts and the
// playlist. User actions become calls of the player logic; the logic's
// reports come back as queued events and update the display.
class CVeltoDlg : public QMainWindow, public mpris::MprisHost {
  Q_OBJECT
 public:
  class VLCallbackListener;

  // Command ids of the menus, accelerators and buttons.
  enum Command : int {
    IdOpen = 32800,
    IdOpenCD = 32801,
    IdAddFile = 32802,
    IdRemoveFiles = 32803,
    IdNewPlaylist = 32804,
    IdLoadPlaylist = 32805,
    IdSavePlaylist = 32806,
    IdExit = 32807,
    IdStop = 32795,
    IdPause = 32796,
    IdPlay = 32792,
    IdPrevious = 32793,
    IdNext = 32794,
    IdShuffle = 32808,
    IdRepeatDefault = 32797,
    IdRepeatPlaylist = 32798,
    IdRepeatTitle = 32799,
    IdPreferences = 32810,
    IdAbout = 57670,
    IdContextPlay = 32811,
    IdContextRemove = 32812,
    IdContextProperties = 32813,
    IdAddFolder = 32814,
    IdPlaySelected = 32815,
    IdSeekBack = 32816,
    IdSeekForward = 32817,
    IdFilter = 32818,
    IdVolumeUp = 32819,
    IdVolumeDown = 32820,
    IdShortcuts = 32821,
  };

  // How far the arrow keys move the position.
  static constexpr int kSeekStepSeconds = 5;
  // How far the volume keys move the converter's volume.
  static constexpr double kVolumeStepDb = 2.0;

  struct Options {
    std::string settingsPath;      // empty: config.ini in the user config folder
    std::string systemRoot = "/";  // where the device watcher reads proc/
    bool watchDevices = true;
  };

  explicit CVeltoDlg(IVeltoLogicAPI* logic);
  CVeltoDlg(IVeltoLogicAPI* logic, Options options, QWidget* parent = nullptr);
  ~CVeltoDlg() override;

  // Files handed over from outside (command line, a second start, a drop):
  // folders are passed over, the rest added at insertAt (-1: the end).
  void addDroppedFiles(const QStringList& paths, int insertAt) override;
  // Files handed to the running window: it comes forward and shows them.
  void takeHandedFiles(const QStringList& paths);
  // What a right click at the list position would offer; null when no row is hit.
  std::unique_ptr<QMenu> contextMenuAt(const QPoint& viewportPos);
  void onCommand(int id);
  // Replaces the list with a playlist file's entries; false when it cannot be read.
  bool loadPlaylist(const QString& path);
  void onDeviceChange();

  // For tests and the benchmark: the parts the user sees.
  const std::vector<TrackInfo>& tracks() const override { return tracks_; }
  ui::DropableListCtrl* list() const { return list_; }
  ui::SliderCtrl* slider() const { return slider_; }
  ui::PNGButton* button(int id) const;
  QAction* action(int id) const;
  QLabel* titleText() const { return title_; }
  QLabel* artistText() const { return artist_; }
  QLabel* formatText() const { return format_; }
  // The bottom line naming what reaches the device, and its full text.
  QLabel* signalPathLabel() const { return signal_; }
  QString signalPathText() const override { return signalText_; }
  QString artUrl() const override;
  QLabel* elapsedText() const { return elapsed_; }
  QLineEdit* filterBox() const { return filter_; }
  // Puts the playlist in order of a column (PlaylistModel::Column); the logic keeps the order.
  bool sortByColumn(int column, Qt::SortOrder order);
  QLabel* totalText() const { return total_; }
  // The status row: entries in the playlist and their total time.
  QLabel* listSummary() const { return summary_; }
  ui::ArtView* artView() const { return art_; }
  ui::AlbumArt* albumArt() const { return albumArt_; }
  QLabel* logo() const { return picture_; }
  // Where the list is kept between runs.
  std::string lastPlaylistPath() const;
  ui::PreferencesDlg* preferences() const { return preferences_; }
  ui::OpenCDDlg* openCdDialog() const { return openCd_; }
  ui::AboutDlg* about() const { return about_; }
  ui::PropertiesDlg* properties() const { return properties_; }
  ui::RamModeDlg* ramMode() const { return ramMode_; }
  ui::ErrorDlg* errorList() const { return errors_; }
  bool isCdMode() const { return cdMode_; }
  bool isClosing() const { return closing_; }
  // Closes without asking anything (a session ending, a quit from another
  // program): settings and the last playlist are saved as on every close.
  void quitWithoutQuestion();
  int repeatMode() const override { return repeatMode_; }
  bool shuffle() const override { return shuffle_; }
  const Settings& settings() const { return settings_; }

  // For remote control (MPRIS): the state the window shows, and the slider's seek.
  int shownState() const override { return shownState_; }
  const TrackInfo* playingTrack() const override;
  IVeltoLogicAPI* logic() const override { return logic_; }
  std::uint64_t playTime() const override;
  void seekTo(std::uint64_t seconds) override;
  QWidget* hostWindow() override { return this; }
  void watchHost(QObject* receiver, std::function<void()> changed, std::function<void(quint64)> seeked) override;
  QString shownTitle() const override;
  bool commandEnabled(RemoteCommand command) const override;
  void runCommand(RemoteCommand command) override;
  bool hardwareVolume(double& fraction) const override;
  void setHardwareVolume(double fraction) override;
  // The converter's volume control, shown only when the device has one.
  QSlider* volumeSlider() const { return volume_; }
  // The MPD protocol server (null until first switched on) and why it last failed to start.
  ui::MpdHost* mpdHost() const { return mpdHost_; }
  QString serverError() const { return serverError_; }

 signals:
  void playStateShown();
  void modesChanged();
  void seeked(quint64 seconds);
  void artShown();
  // The list was shown anew: entries added, removed, moved or read.
  void listShown();

 protected:
  void customEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildWidgets();
  void buildMenus();
  void initialize();
  void loadSettings();
  void setUpColumns();
  void restoreWindowGeometry();
  void keepOnScreen();
  void applyLayout();
  void applyFonts();
  void collectAndWriteSettings();
  // Saves config.ini; a save that fails (a full disk, a read-only folder) is shown as an error.
  void writeSettings();
  void reopenLastPlaylist();
  // Edits are written shortly after they settle, and always at exit.
  void scheduleLastPlaylistSave();
  void saveLastPlaylist();

  QAction* addCommand(QMenu* menu, int id, const QString& text, bool checkable = false);
  void enableCommand(int id, bool on);
  void postCommand(int id);
  void discardQueuedMouseInput();

  // Commands.
  void onPlay();
  void onPause();
  void onStop();
  void onPrevious();
  void onNext();
  void onPlaySelected();
  void onOpen();
  void onAddFile();
  void onAddFolder();
  void onRemove();
  void onNewPlaylist();
  void onLoadPlaylist();
  bool onSavePlaylist();
  void onOpenCD();
  void onPreferences();
  void onAbout();
  void onProperties();
  void setRepeat(int mode);
  void setShuffleMode(bool on);
  void seekBy(int seconds);
  void stepVolume(double db);
  void showShortcuts();
  void onSortRequested(int column);
  void showColumnMenu(const QPoint& pos);
  void updateWindowTitle();

  // Reports.
  void handle(const ui::WindowEvent& event);
  void onPlayState(int state, int index);
  void onPlayTime(std::uint64_t seconds);
  void onRamLoadProgress(std::uint64_t seconds);
  // path: the file the error concerns; the logic's current path when not given.
  // missingMs: the audio a file cut short lacks, said after the message.
  void showListSummary();
  void showError(std::uint32_t code, std::optional<QString> path = std::nullopt, std::uint64_t missingMs = 0);
  void onPreferencesClosed(bool ok);
  void onOpenCdClosed(bool ok);
  void onFilesDropped(const QStringList& paths, int insertAt);
  void onMoveRows(int target);
  void onSliderScroll(int code, int position);

  bool savePrompt();
  void stopForNewList();
  QStringList askForAudioFiles(const QString& title);
  void addFiles(const QStringList& paths, int insertAt);
  bool rebuildList();
  // Rows whose files the logic has read since: lengths, titles, formats.
  void onTracksParsed();
  // Asks whether the device decodes DoP; the answer is kept per device.
  void onDopQuestion(const QString& device);
  // After a track was refused for the Expand to RAM limit.
  void playStreamed(int index);
  void updateTrackTexts();
  void showSignalPath();
  void fitSignalPath();
  void fitTrackTexts();
  void enterCdMode();
  void leaveCdMode();
  bool refreshPreferences();
  // [Server] of config.ini: starts or stops the MPD protocol server.
  bool serverEnabled() const;
  void setServerEnabled(bool on);
  void applyServerSetting();
  // A client changed the logic: the list, the modes and the volume are shown again.
  void showRemoteChange(bool playlist);
  bool askForDeviceIfNone();
  void refreshCdDrives();
  void centreOver(QWidget* dialog);
  std::vector<int> selectedIndexes() const;
  QString displayName(const TrackInfo& track) const;
  const TrackInfo* currentTrack() const;

  IVeltoLogicAPI* logic_;
  std::shared_ptr<VLCallbackListener> listener_;
  Options options_;
  Settings settings_;
  std::string settingsPath_;
  bool ready_ = false;

  std::vector<TrackInfo> tracks_;
  std::vector<CdDriveInfo> cdDrives_;
  int currentIndex_ = -1;
  int shownState_ = PlayState::None;
  int shownIndex_ = -1;
  int repeatMode_ = 0;
  bool shuffle_ = false;
  DsdOutput dsdOutput_ = DsdOutput::Dop;
  bool expandToRam_ = false;
  QString deviceName_;
  unsigned ramSizeMB_ = 500;
  bool cdMode_ = false;
  bool closing_ = false;
  bool quitting_ = false;
  bool thumbDragging_ = false;
  int thumbValue_ = 0;
  bool trackClicked_ = false;
  bool discardingMouse_ = false;
  std::vector<std::unique_ptr<ui::WindowEvent>> deferredReports_;  // arrived while discarding
  bool ramLimitHit_ = false;  // refused for the Expand to RAM limit, load not yet stopped
  int ramStoppedIndex_ = -1;  // load stopped, refusal not yet seen
  QString startTitle_;
  QString ownPlaylist_;  // the playlist file the list was opened from or saved to

  QWidget* client_ = nullptr;
  QLabel* picture_ = nullptr;
  ui::ArtView* art_ = nullptr;
  ui::AlbumArt* albumArt_ = nullptr;
  QTimer* lastPlaylistTimer_ = nullptr;
  ui::PNGButton* prev_ = nullptr;
  ui::PNGButton* stop_ = nullptr;
  ui::PNGButton* play_ = nullptr;
  ui::PNGButton* next_ = nullptr;
  ui::PNGButton* repeat_ = nullptr;
  ui::PNGButton* shuffleButton_ = nullptr;
  ui::SliderCtrl* slider_ = nullptr;
  QSlider* volume_ = nullptr;
  // Shows or hides the volume slider for the configured device and sets it to the level.
  void refreshVolume();
  QLabel* title_ = nullptr;
  QLabel* artist_ = nullptr;
  QLabel* format_ = nullptr;
  QLabel* signal_ = nullptr;
  QString titleFull_;
  QString artistFull_;
  QString signalText_;
  std::uint32_t signalSession_ = 0;
  QLabel* elapsed_ = nullptr;
  QLabel* total_ = nullptr;
  QLabel* summary_ = nullptr;
  QLineEdit* filter_ = nullptr;
  ui::DropableListCtrl* list_ = nullptr;
  int sortColumn_ = -1;
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
  QMenu* fileMenu_ = nullptr;
  QMenu* configureMenu_ = nullptr;
  std::map<int, QAction*> actions_;

  ui::PreferencesDlg* preferences_ = nullptr;
  ui::OpenCDDlg* openCd_ = nullptr;
  ui::RamModeDlg* ramMode_ = nullptr;
  ui::AboutDlg* about_ = nullptr;
  ui::PropertiesDlg* properties_ = nullptr;
  ui::ErrorDlg* errors_ = nullptr;
  ui::DeviceWatcher* watcher_ = nullptr;
  ui::MpdHost* mpdHost_ = nullptr;
  QString serverError_;
};
