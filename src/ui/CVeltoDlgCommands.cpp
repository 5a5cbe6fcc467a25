// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QShortcut>
#include <utility>

#include "ui/CVeltoDlg.h"
#include "ui/WindowEvent.h"
#include "ui/controls/DropableListCtrl.h"
#include "ui/controls/PNGButton.h"

// Menus, buttons and keys, the command switch they all end in, and what
// remote control sees of the window.

using ui::WindowEvent;

// Ties the new menu item to onCommand through a lambda that captures id by value, stores the id in
// the action's data, and records the action in actions_ so action() and enableCommand() can find
// it. If the same id is registered twice, the map keeps only the later action, while the earlier
// item stays connected and still runs the command.
QAction* CVeltoDlg::addCommand(QMenu* menu, int id, const QString& text, bool checkable) {
  QAction* action = menu->addAction(text);
  action->setData(id);
  action->setCheckable(checkable);
  connect(action, &QAction::triggered, this, [this, id] { onCommand(id); });
  actions_[id] = action;
  return action;
}

// Builds the four menus and every window-level key. All items and keys end in onCommand or a click
// on PLAY, so enableCommand governs menus, buttons and keys alike. This must run before the first
// play-state report, because onPlayState calls action(IdPlay), action(IdStop) and action(IdPause)
// without a null check.
void CVeltoDlg::buildMenus() {
  fileMenu_ = menuBar()->addMenu(tr("File"));
  addCommand(fileMenu_, IdOpen, tr("Open..."))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  addCommand(fileMenu_, IdOpenCD, tr("Open audio CD..."));
  addCommand(fileMenu_, IdAddFile, tr("Add file..."));
  addCommand(fileMenu_, IdAddFolder, tr("Add folder..."));
  addCommand(fileMenu_, IdRemoveFiles, tr("Remove files"));
  fileMenu_->addSeparator();
  addCommand(fileMenu_, IdNewPlaylist, tr("New playlist"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
  addCommand(fileMenu_, IdLoadPlaylist, tr("Load playlist..."));
  addCommand(fileMenu_, IdSavePlaylist, tr("Save playlist..."))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  fileMenu_->addSeparator();
  addCommand(fileMenu_, IdExit, tr("Exit"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  // Selection decides whether "Remove files" is offered.
  connect(fileMenu_, &QMenu::aboutToShow, this,
          [this] { enableCommand(IdRemoveFiles, list_ != nullptr && !list_->selectedRows().empty()); });

  // The keys are shown beside the items but are window shortcuts of their own:
  // Space follows the PLAY button, whichever of Play and Pause that means.
  const auto withKey = [](const QString& text, const QKeySequence& key) {
    // Text after a tab is drawn in the menu's shortcut column, so "Pause\tSpace" shows the key
    // without binding it. Setting Space as the shortcut on both Pause and Play would make it
    // ambiguous in Qt, and neither would fire. The real bindings are made once below with key().
    return text + QLatin1Char('\t') + key.toString(QKeySequence::NativeText);
  };
  QMenu* playback = menuBar()->addMenu(tr("Playback"));
  // Stop, Pause and Play are checkable but not grouped. onPlayState therefore sets all three check
  // marks by hand each time.
  addCommand(playback, IdStop, tr("Stop"), true);
  addCommand(playback, IdPause, withKey(tr("Pause"), Qt::Key_Space), true);
  addCommand(playback, IdPlay, withKey(tr("Play"), Qt::Key_Space), true);
  addCommand(playback, IdPlaySelected, withKey(tr("Play selected"), Qt::Key_Return));
  addCommand(playback, IdPrevious, withKey(tr("Previous"), Qt::CTRL | Qt::Key_Left));
  addCommand(playback, IdNext, withKey(tr("Next"), Qt::CTRL | Qt::Key_Right));
  addCommand(playback, IdSeekBack, withKey(tr("Back 5 seconds"), Qt::Key_Left));
  addCommand(playback, IdSeekForward, withKey(tr("Forward 5 seconds"), Qt::Key_Right));
  // The Ctrl+Up and Ctrl+Down volume keys are ordinary action shortcuts, because no other binding
  // shares them.
  addCommand(playback, IdVolumeUp, tr("Volume up"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
  addCommand(playback, IdVolumeDown, tr("Volume down"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
  playback->addSeparator();
  addCommand(playback, IdFilter, tr("Filter the playlist..."))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
  playback->addSeparator();
  addCommand(playback, IdShuffle, tr("Shuffle (playlist)"), true);
  QMenu* order = playback->addMenu(tr("Order"));
  // A QActionGroup is exclusive by default, so checking one order item unchecks the other two.
  // Each item still reaches onCommand through its own triggered connection.
  auto* orderGroup = new QActionGroup(this);
  for (const auto& [id, text] :
       {std::pair{IdRepeatDefault, tr("Default")}, std::pair{IdRepeatPlaylist, tr("Repeat (playlist)")},
        std::pair{IdRepeatTitle, tr("Repeat (title)")}}) {
    orderGroup->addAction(addCommand(order, id, text, true));
  }

  configureMenu_ = menuBar()->addMenu(tr("Configure"));
  addCommand(configureMenu_, IdPreferences, tr("Preferences..."))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
  QMenu* help = menuBar()->addMenu(tr("Help"));
  addCommand(help, IdShortcuts, tr("Keyboard shortcuts"));
  addCommand(help, IdAbout, tr("About Quelda ..."));

  // Ctrl+A is a bare shortcut with no menu item. Its description for the help box is written
  // separately in showShortcuts.
  auto* selectAll = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_A), this);
  connect(selectAll, &QShortcut::activated, this, [this] { list_->selectAll(); });

  // A text box keeps Space and the arrows for its own editing (it claims them
  // before shortcuts are matched), so these act only outside the filter box.
  const auto key = [this](QKeySequence sequence, std::function<void()> run) {
    // Each QShortcut is parented to the window, so Qt deletes it with the window. It fires while
    // the window is active, unless a focused widget takes the key first.
    auto* shortcut = new QShortcut(sequence, this);
    // Only Space is denied auto-repeat. Holding Space would otherwise click PLAY on every repeat
    // and flip between play and pause. Holding Left, by contrast, seeks back one step per repeat.
    shortcut->setAutoRepeat(sequence != QKeySequence(Qt::Key_Space));
    connect(shortcut, &QShortcut::activated, this, std::move(run));
  };
  // Space clicks the PLAY button instead of calling a command, so the button's own handler chooses
  // between play and pause, exactly as a mouse click would.
  key(Qt::Key_Space, [this] { play_->click(); });
  key(Qt::Key_Return, [this] { onCommand(IdPlaySelected); });
  // Keypad Enter is a different key code from Return, so it needs its own binding to play the
  // selection.
  key(Qt::Key_Enter, [this] { onCommand(IdPlaySelected); });
  key(Qt::Key_Left, [this] { onCommand(IdSeekBack); });
  key(Qt::Key_Right, [this] { onCommand(IdSeekForward); });
  key(Qt::CTRL | Qt::Key_Left, [this] { onCommand(IdPrevious); });
  key(Qt::CTRL | Qt::Key_Right, [this] { onCommand(IdNext); });
  // Media keys, where the desktop passes them to the focused window.
  key(Qt::Key_MediaPlay, [this] { onCommand(IdPlay); });
  // The play/pause toggle media key takes the same route as Space.
  key(Qt::Key_MediaTogglePlayPause, [this] { play_->click(); });
  key(Qt::Key_MediaPause, [this] { onCommand(IdPause); });
  key(Qt::Key_MediaStop, [this] { onCommand(IdStop); });
  key(Qt::Key_MediaNext, [this] { onCommand(IdNext); });
  key(Qt::Key_MediaPrevious, [this] { onCommand(IdPrevious); });
  key(Qt::Key_VolumeUp, [this] { onCommand(IdVolumeUp); });
  key(Qt::Key_VolumeDown, [this] { onCommand(IdVolumeDown); });
}

// Every key of the window, from the one list the dialog is made from.
void CVeltoDlg::showShortcuts() {
  // This table is written by hand and is not read from the bindings in buildMenus. A key changed
  // there has to be changed here too. Rows appear in array order.
  const std::pair<QKeySequence, QString> keys[] = {
      {Qt::Key_Space, tr("Play or pause")},
      {Qt::Key_Return, tr("Play the selected entry")},
      {Qt::Key_Left, tr("Back 5 seconds")},
      {Qt::Key_Right, tr("Forward 5 seconds")},
      {Qt::CTRL | Qt::Key_Left, tr("Previous")},
      {Qt::CTRL | Qt::Key_Right, tr("Next")},
      {Qt::CTRL | Qt::Key_Up, tr("Volume up")},
      {Qt::CTRL | Qt::Key_Down, tr("Volume down")},
      {Qt::CTRL | Qt::Key_F, tr("Filter the playlist...")},
      {Qt::CTRL | Qt::Key_A, tr("Select all")},
      {Qt::Key_Delete, tr("Remove files")},
      {Qt::CTRL | Qt::Key_O, tr("Open...")},
      {Qt::CTRL | Qt::Key_N, tr("New playlist")},
      {Qt::CTRL | Qt::Key_S, tr("Save playlist...")},
      {Qt::CTRL | Qt::Key_Comma, tr("Preferences...")},
      {Qt::CTRL | Qt::Key_Q, tr("Exit")},
  };
  QString rows;
  for (const auto& [sequence, what] : keys) {
    // The box uses rich text, so both the native key text (for example "Ctrl+O") and the
    // translated description are HTML-escaped. Otherwise a "<" or "&" in a translation would be
    // read as markup.
    rows += QStringLiteral("<tr><td><b>%1</b></td><td>&nbsp;&nbsp;%2</td></tr>")
                .arg(sequence.toString(QKeySequence::NativeText).toHtmlEscaped(), what.toHtmlEscaped());
  }
  // The box lives on the stack. exec() blocks until Close, and the box is destroyed on return.
  QMessageBox box(QMessageBox::NoIcon, tr("Keyboard shortcuts"),
                  QStringLiteral("<table>%1</table><p>%2</p>")
                      .arg(rows, tr("Media keys play, pause, stop, skip and change the volume where the desktop "
                                    "passes them to the window.")
                                     .toHtmlEscaped()),
                  QMessageBox::Close, this);
  box.setTextFormat(Qt::RichText);
  box.exec();
}

// Maps a command id to the toolbar button that mirrors it, or nullptr when there is none. Pause
// has no button, because PLAY stands for both Play and Pause. Only IdRepeatDefault reaches
// repeat_, so the other two repeat ids affect their menu items alone.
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

// Returns nullptr for any id never registered through addCommand. The context-menu ids are an
// example, since contextMenuAt adds those items directly.
QAction* CVeltoDlg::action(int id) const {
  const auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

// Updates the menu action and the mirrored button, each only if it exists. Disabling Pause keeps
// PLAY clickable while the Play action is still enabled: enableCommand(IdPause, false) with Play
// enabled leaves play_ enabled. This combined rule is applied only when IdPause changes. A change
// to IdPlay sets play_ directly through button().
void CVeltoDlg::enableCommand(int id, bool on) {
  if (QAction* a = action(id)) a->setEnabled(on);
  if (ui::PNGButton* b = button(id)) b->setEnabled(on);
  if (id == IdPause) play_->setEnabled(on || action(IdPlay)->isEnabled());
}

void CVeltoDlg::postCommand(int id) {
  // The command is queued as a Command WindowEvent with arg 0 and the id as its value. Qt takes
  // ownership and later delivers it to customEvent, then handle, then onCommand. It runs after the
  // current handler returns, not inside it.
  QCoreApplication::postEvent(this, new WindowEvent(WindowEvent::Command, 0, static_cast<std::uint64_t>(id)));
}

// Clicks made while a command ran are dropped rather than replayed. Reports
// the command caused wait until this is over: a dialog one of them opens
// inside it (the DoP question, an error) is neither painted nor clickable.
void CVeltoDlg::discardQueuedMouseInput() {
  // The flag is set before the filter is installed and cleared only after it is removed. Every
  // spontaneous mouse event pumped by processEvents is therefore dropped. Meanwhile customEvent
  // parks dialog-opening reports in deferredReports_.
  discardingMouse_ = true;
  QApplication::instance()->installEventFilter(this);
  QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
  QApplication::instance()->removeEventFilter(this);
  discardingMouse_ = false;
  // std::exchange empties deferredReports_ before anything is posted. release() hands each report
  // to Qt in its original order, so the reports arrive on a later pass, when discardingMouse_ is
  // false and they are handled normally.
  for (auto& report : std::exchange(deferredReports_, {})) QCoreApplication::postEvent(this, report.release());
}

bool CVeltoDlg::eventFilter(QObject* watched, QEvent* event) {
  // Only events from the window system count as spontaneous. Events sent or posted by code, and
  // all key and paint events, pass to the base class unchanged.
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

// Escape is always accepted, so QMainWindow never acts on it. From the filter box it empties the
// filter and returns focus to the list. Delete reaches this handler only when the focused widget
// has not already consumed it.
void CVeltoDlg::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      // Leaving the filter box empties it; the window itself never closes on Escape.
      if (filter_->hasFocus()) {
        filter_->clear();
        list_->setFocus();
      }
      event->accept();
      return;
    case Qt::Key_Delete: onRemove(); return;
    default: QMainWindow::keyPressEvent(event);
  }
}

void CVeltoDlg::onCommand(int id) {
  // Before ready_, only Exit, About and Shortcuts run; every other id returns silently. Ids with
  // no case fall to default and do nothing.
  if (!ready_ && id != IdExit && id != IdAbout && id != IdShortcuts) return;
  switch (id) {
    case IdOpen: onOpen(); break;
    case IdOpenCD: onOpenCD(); break;
    case IdAddFile: onAddFile(); break;
    case IdAddFolder: onAddFolder(); break;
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
    // Shuffle inverts the current shuffle_ state rather than setting a fixed one. A remote Shuffle
    // request therefore toggles it too.
    case IdShuffle: setShuffleMode(!shuffle_); break;
    // The three order items map to the repeat values 0, 1 and 2.
    case IdRepeatDefault: setRepeat(0); break;
    case IdRepeatPlaylist: setRepeat(1); break;
    case IdRepeatTitle: setRepeat(2); break;
    case IdPreferences: onPreferences(); break;
    case IdAbout: onAbout(); break;
    case IdContextPlay:
    case IdPlaySelected: onPlaySelected(); break;
    case IdSeekBack: seekBy(-kSeekStepSeconds); break;
    case IdSeekForward: seekBy(kSeekStepSeconds); break;
    case IdFilter:
      // Focus is given with a shortcut reason, and the text is selected, so typing at once
      // replaces the previous filter.
      filter_->setFocus(Qt::ShortcutFocusReason);
      filter_->selectAll();
      break;
    case IdContextProperties: onProperties(); break;
    case IdVolumeUp: stepVolume(kVolumeStepDb); break;
    case IdVolumeDown: stepVolume(-kVolumeStepDb); break;
    case IdShortcuts: showShortcuts(); break;
    default: break;
  }
}

// Returns nullptr before ready_ or when viewportPos, given in list-viewport coordinates, is on no
// row. The items carry their id only as data and nothing connects them here. Whoever shows the
// menu must act on the chosen item's data.
std::unique_ptr<QMenu> CVeltoDlg::contextMenuAt(const QPoint& viewportPos) {
  if (!ready_ || !list_->indexAt(viewportPos).isValid()) return nullptr;
  auto menu = std::make_unique<QMenu>(this);
  // Play and Properties are offered only with zero or one selected row. They go by the selection,
  // not by the row that was clicked.
  const bool single = list_->selectedRows().size() <= 1;
  const auto add = [&menu](int id, const QString& text) { menu->addAction(text)->setData(id); };
  if (single) add(IdContextPlay, tr("Play"));
  add(IdContextRemove, tr("Remove"));
  if (single) add(IdContextProperties, tr("Properties"));
  return menu;
}

namespace {
// Any value outside the listed cases leaves the switch and yields 0.
int commandId(mpris::MprisHost::RemoteCommand command) {
  using R = mpris::MprisHost::RemoteCommand;
  switch (command) {
    case R::Play: return CVeltoDlg::IdPlay;
    case R::Pause: return CVeltoDlg::IdPause;
    case R::Stop: return CVeltoDlg::IdStop;
    case R::Previous: return CVeltoDlg::IdPrevious;
    case R::Next: return CVeltoDlg::IdNext;
    case R::RepeatDefault: return CVeltoDlg::IdRepeatDefault;
    case R::RepeatPlaylist: return CVeltoDlg::IdRepeatPlaylist;
    case R::RepeatTitle: return CVeltoDlg::IdRepeatTitle;
    case R::Shuffle: return CVeltoDlg::IdShuffle;
    case R::Exit: return CVeltoDlg::IdExit;
  }
  return 0;
}
}  // namespace

// Remote control runs the same commands the menus do.
bool CVeltoDlg::commandEnabled(RemoteCommand command) const {
  const QAction* a = action(commandId(command));
  // A command with no registered action counts as enabled. Remote control is refused only where a
  // menu item exists and is disabled.
  return a == nullptr || a->isEnabled();
}

void CVeltoDlg::runCommand(RemoteCommand command) {
  // Asked to quit by another program, the window does not ask back.
  if (command == RemoteCommand::Exit) {
    quitWithoutQuestion();
    return;
  }
  onCommand(commandId(command));
}

void CVeltoDlg::watchHost(QObject* receiver, std::function<void()> changed, std::function<void(quint64)> seeked) {
  // The same changed callback is connected three times. It is copied into the first two
  // connections and moved only into the last. Moving it earlier would leave the later connections
  // holding an empty function. The connections end when receiver is destroyed.
  connect(this, &CVeltoDlg::playStateShown, receiver, changed);
  connect(this, &CVeltoDlg::modesChanged, receiver, changed);
  connect(this, &CVeltoDlg::artShown, receiver, std::move(changed));
  connect(this, &CVeltoDlg::seeked, receiver, std::move(seeked));
}

QString CVeltoDlg::shownTitle() const { return title_->text(); }
