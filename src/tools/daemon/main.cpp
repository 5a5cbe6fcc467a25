// SPDX-License-Identifier: GPL-3.0-or-later
// quelda-daemon: the player without a window, controlled over the MPD protocol.
#include <pthread.h>
#include <sys/stat.h>
#include <systemd/sd-daemon.h>

#include <csignal>
#include <cstdio>
#include <thread>

#include "ControlLoop.h"
#include "DaemonOptions.h"
#include "PostingListener.h"
#include "StateFile.h"
#include "errors/ErrorReason.h"
#include "library/Library.h"
#include "logic/PlayState.h"
#include "logic/PlaylistPaths.h"
#include "logic/Settings.h"
#include "logic/VeltoLogic.h"
#include "platform/cli/StandardOptions.h"
#include "platform/config/ConfigPaths.h"
#include "platform/config/IniFile.h"
#include "platform/debug/DebugOutput.h"
#include "remote/mpd/MpdService.h"
#include "remote/mpd/Server.h"
#include "tools/play/ErrorText.h"

namespace {

constexpr const char* kVirtualDriver = "Quelda Virtual Driver";

void log(const std::string& text) {
  std::fprintf(stderr, "quelda-daemon: %s\n", text.c_str());
  std::fflush(stderr);
}

// The settings of config.ini's [Server] section, then the command line.
bool serverConfig(const DaemonOptions& o, mpd::ServerConfig& config, std::string& error) {
  config.socketPath = mpd::ServerConfig::defaultSocketPath();
  if (const auto file = platform::IniFile::load(Settings::defaultPath())) {
    if (const platform::IniSection* s = file->section("Server"); s != nullptr && !config.read(*s, error)) {
      error = "[Server] in " + Settings::defaultPath() + ": " + error;
      return false;
    }
    // Without a music folder of its own, the daemon serves the window's (the first when there are several).
    if (const platform::IniSection* s = file->section("Library"); s != nullptr) {
      const std::string folders = s->value("Folders");
      if (config.service.musicFolder.empty()) config.service.musicFolder = folders.substr(0, folders.find(';'));
      config.service.playlistFolder = s->value("PlaylistFolder");
    }
    struct stat st {};
    if (!config.passwords.empty() && ::stat(Settings::defaultPath().c_str(), &st) == 0 && (st.st_mode & 077) != 0)
      log(Settings::defaultPath() + " holds passwords and others may read it: chmod 600 it");
  }
  if (o.port) config.port = *o.port;
  if (o.bind) config.bind = *o.bind;
  if (o.socket) config.socketPath = *o.socket;
  if (o.musicFolder) config.service.musicFolder = *o.musicFolder;
  if (o.playlistFolder) config.service.playlistFolder = *o.playlistFolder;
  config.service.playlistFolder = config.service.playlistFolder.empty()
                                      ? library::defaultPlaylistFolder()
                                      : playlistpaths::absolute(config.service.playlistFolder);
  if (o.device) config.device = *o.device;
  // Sockets from a systemd .socket unit take the place of our own.
  const int inherited = sd_listen_fds(1);
  for (int i = 0; i < inherited; ++i) config.inheritedSockets.push_back(SD_LISTEN_FDS_START + i);
  return true;
}

// Answers the logic's reports as a front end must, and tells the service.
void drain(PostedListener& queue, VeltoLogic& logic, mpd::MpdService& service, errors::Language language, bool& dirty) {
  using Kind = PostedListener::Message::Kind;
  PostedListener::Message m;
  bool playlist = false;
  while (queue.take(m, std::chrono::milliseconds(0))) {
    if (m.kind == Kind::Error) {
      const std::string text = errorText(m.code, PostedListener::errorPath(logic, m), language);
      log("error " + text);
      service.setError(text);
    }
    if (m.kind == Kind::TracksParsed) {
      std::vector<std::pair<int, TrackInfo>> parsed;
      logic.takeParsedTracks(parsed);
      service.tracksRead(parsed);
    }
    if (m.kind == Kind::PlaylistChanged) playlist = true;
    if (m.kind != Kind::PlayTime) dirty = true;
    PostedListener::answer(logic, m);
  }
  service.refresh(playlist);
}

int serve(mpd::ServerConfig config, const Settings& settings, const sigset_t& signals) {
  VeltoLogic logic;
  if (!logic.initialize()) {
    log("cannot load the output engine");
    return 1;
  }
  // Shared with the listener: engine threads may still report while the logic shuts down.
  const auto loop = std::make_shared<ControlLoop>();
  auto queue = std::make_shared<PostedListener>();
  bool dirty = false;
  mpd::MpdService service(logic, config.service);
  const errors::Language language = errors::languageFromLocale();
  // The drain jobs name the service and the logic: jobs left when the loop has ended never run.
  logic.setListener(std::make_shared<PostingListener>(queue, [loop, queue, &logic, &service, language, &dirty] {
    loop->post([queue, &logic, &service, language, &dirty] { drain(*queue, logic, service, language, dirty); });
  }));

  std::string device = config.device.empty() ? settings.device : config.device;
  if (device.empty()) device = logic.getFirstStartDevice();
  if (device.empty()) {
    device = kVirtualDriver;
    log("no device chosen and no single USB converter present: playing to " + device);
  }
  logic.setConfig(device, settings.ramMode != 0, dsdOutputFromConfig(settings.decodeMode),
                  static_cast<int>(settings.expandRamSize));
  logic.setResampling(settings.resample != 0);
  // Nobody can be asked here: the window's answers hold, a device not asked about is taken as a no.
  for (const auto& [name, takesDop] : settings.dopDevices) logic.setDopAnswer(name, takesDop);
  if (!settings.dopDevices.contains(device)) logic.setDopAnswer(device, false);
  logic.setTrimEncoderDelay(settings.trimEncoderDelay != 0);

  const StateFile state(platform::userConfigFolder());
  state.restore(logic);
  service.refresh(true);

  // The music folder is the library's; it is brought up to date in the background from the start.
  // Declared after the service: it ends (and its scanner with it) first.
  std::unique_ptr<library::Library> music;
  if (!config.service.musicFolder.empty()) {
    music = std::make_unique<library::Library>(
        std::vector<std::string>{config.service.musicFolder},
        [&logic, language](const std::string& path, audioInfo_t& format, audioTagInfo_t& tags, std::string& why) {
          std::uint32_t code = 0;
          if (logic.readTagsQuietly(path, tags, format, code)) return true;
          if (code != 0) why = errorText(code, {}, language);
          return false;
        });
    std::string message;
    const bool opened = music->open(library::defaultDatabasePath(), message);
    if (!message.empty()) log(message);
    if (opened) {
      service.setLibrary(music.get(), [loop](std::function<void()> job) { loop->post(std::move(job)); });
      service.startLibraryUpdate(false);
    } else {
      music.reset();
    }
  }

  mpd::Server server(service, config, [loop](std::function<void()> job) { loop->post(std::move(job)); });
  std::string error;
  if (!server.start(error)) {
    log(error);
    logic.stop();
    return 1;
  }
  std::string where = config.inheritedSockets.empty()
                          ? (config.bind == "any" ? std::string("every address") : config.bind) + " port " +
                                std::to_string(server.port())
                          : std::to_string(config.inheritedSockets.size()) + " socket(s) from systemd";
  if (config.inheritedSockets.empty() && !config.socketPath.empty()) where += " and " + config.socketPath;
  log("playing to " + device + ", listening on " + where);
  sd_notify(0, "READY=1");

  // SIGINT and SIGTERM are taken by a thread of their own and end the loop.
  std::thread waiter([&] {
    int signal = 0;
    sigwait(&signals, &signal);
    if (signal != SIGUSR1) log(std::string("stopping on ") + (signal == SIGTERM ? "SIGTERM" : "SIGINT"));
    loop->quit();
  });
  loop->run(std::chrono::seconds(2), [&] {
    if (!dirty) return;
    dirty = false;
    state.save(logic);
  });
  server.stop();
  if (music) {
    music->cancel();
    service.setLibrary(nullptr, {});
    music.reset();
  }
  // Wakes the waiter when the loop ended for another reason.
  pthread_kill(waiter.native_handle(), SIGUSR1);
  waiter.join();
  if (!state.save(logic)) log("cannot save the state in " + platform::userConfigFolder());
  logic.stop();
  logic.setListener(nullptr);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int status =
          platform::answerHelpOrVersion(argc, argv, "quelda-daemon", QUELDA_VERSION, DaemonOptions::usage());
      status >= 0) {
    return status;
  }
  DaemonOptions options;
  std::string error;
  if (!DaemonOptions::parse(argc, argv, options, error)) {
    std::fprintf(stderr, "quelda-daemon: %s\n%s", error.c_str(), DaemonOptions::usage());
    return 2;
  }
  platform::setDebugOutputEnabled(options.debug);
  std::signal(SIGPIPE, SIG_IGN);
  // Blocked before any thread starts, so only the waiter takes them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  Settings settings;
  settings.read(Settings::defaultPath());
  mpd::ServerConfig config;
  if (!serverConfig(options, config, error)) {
    std::fprintf(stderr, "quelda-daemon: %s\n", error.c_str());
    return 2;
  }
  return serve(std::move(config), settings, signals);
}
