// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/CVeltoApp.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <csignal>

#include "logic/VeltoLogic.h"
#include "platform/debug/DebugOutput.h"
#include "ui/CVeltoDlg.h"
#include "ui/ImageMap.h"
#include "ui/InstanceServer.h"
#include "ui/mpris/MprisService.h"

namespace {
// Written by the signal handler, read by the event loop.
int signalPipe[2] = {-1, -1};

// Does only a one-byte write, with errno saved and restored for the interrupted code; the write
// end is non-blocking, so a full pipe drops the byte instead of stalling the handler.
void onSignal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
  errno = saved;
}
}  // namespace

void CVeltoApp::closeOnSignals() {
  // If the pipe cannot be made, no handler is installed and the signals keep their default action.
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, [this] {
    char bytes[16];
    // The pipe is drained so the notifier stops firing; several signals in a row collapse into one
    // quit.
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    // window_ is checked because the notifier may fire while no window exists.
    if (window_) window_->quitWithoutQuestion();
  });
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESTART makes system calls interrupted by the signal resume instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

CVeltoApp::CVeltoApp(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("Quelda"));
  setApplicationVersion(
      QStringLiteral("%1.%2.%3").arg(QUELDA_VERSION_MAJOR).arg(QUELDA_VERSION_MINOR).arg(QUELDA_VERSION_PATCH));
  setWindowIcon(QIcon(QStringLiteral(":/png/quelda.png")));
}

CVeltoApp::~CVeltoApp() {
  // The window goes before the logic it points at.
  window_.reset();
  logic_.reset();
}

void CVeltoApp::installTranslations(const QString& localeName) {
  // Both translators are removed first, so a locale other than Japanese leaves none installed.
  removeTranslator(&appTranslator_);
  removeTranslator(&qtTranslator_);
  const QLocale locale(localeName);
  if (locale.language() != QLocale::Japanese) return;
  // Each translator is installed only when its file loads; the Qt strings come from the Qt
  // translations folder under the qtbase prefix.
  if (appTranslator_.load(QStringLiteral(":/i18n/quelda_ja.qm"))) installTranslator(&appTranslator_);
  if (qtTranslator_.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    installTranslator(&qtTranslator_);
  }
}

// Skips argv[0] and options starting with "--" until a bare "--", after which everything is a
// file; single-dash words count as files. Each file becomes absolute against the current folder,
// so a running instance can open it. Example: "--debug a.flac -- --b" gives the absolute paths of
// "a.flac" and "--b".
QStringList CVeltoApp::filesFromArguments(const QStringList& arguments) {
  QStringList files;
  bool optionsEnded = false;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& arg = arguments[i];
    if (!optionsEnded && arg == QLatin1String("--")) {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded && arg.startsWith(QLatin1String("--"))) continue;
    files.append(QFileInfo(arg).absoluteFilePath());
  }
  return files;
}

int CVeltoApp::run() {
  const QStringList args = arguments();
  // Found anywhere in the arguments, even after "--".
  if (args.contains(QStringLiteral("--debug"))) platform::setDebugOutputEnabled(true);
  const QStringList files = filesFromArguments(args);
  // The desktop file's Play/Pause actions reach a running window over MPRIS.
  if (const QString method = mpris::MprisService::remoteMethod(args);
      !method.isEmpty() && mpris::MprisService::callRunning(method)) {
    return 0;
  }

  instance_ = std::make_unique<ui::InstanceServer>(ui::InstanceServer::defaultName());
  // The files went to the running window; this process exits with 0.
  if (instance_->sendToRunning(files)) {
    platform::debugOutput("handed over to the running window\n");
    return 0;
  }
  // No running instance answered, so this process becomes the one that listens.
  instance_->listen();

  installTranslations(QLocale::system().name());
  ui::ImageMap::load();
  logic_ = std::make_unique<VeltoLogic>();
  // The logic is created first because the window takes its pointer.
  window_ = std::make_unique<CVeltoDlg>(logic_.get());
  connect(instance_.get(), &ui::InstanceServer::activated, this,
          [this](const QStringList& paths) { window_->takeHandedFiles(paths); });
  // Hooked only after window_ exists, so a signal can close it.
  closeOnSignals();
  mpris_ = new mpris::MprisService(window_.get());
  mpris_->registerOnBus();
  // Commands of a later start arrive on the same socket as its files; they
  // act as the buttons do, whether or not there is a session bus.
  connect(instance_.get(), &ui::InstanceServer::commanded, this, [this](const QStringList& commands) {
    for (const QString& command : commands) mpris_->callLocal(command);
  });
  window_->show();
  const bool quitWhenShown = args.contains(QStringLiteral("--quit-when-shown"));
  // Runs once the first pass of the event loop has exposed and painted it.
  QTimer::singleShot(0, window_.get(), [this, quitWhenShown] {
    platform::debugOutput("window shown\n");
    if (quitWhenShown) window_->close();
  });
  // Files are added only after the window is shown.
  if (!files.isEmpty()) window_->addDroppedFiles(files, -1);
  return exec();
}
