// SPDX-License-Identifier: GPL-3.0-or-later
// quelda-play: the player logic, engine and drivers without a window.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>

#include "EngineConfig.h"
#include "PlayOptions.h"
#include "PlaySession.h"
#include "RenderTarget.h"
#include "logic/Settings.h"
#include "logic/VeltoLogic.h"
#include "platform/cdrom/CdDriveList.h"
#include "platform/cli/StandardOptions.h"
#include "platform/debug/DebugOutput.h"

namespace {

std::atomic<bool> interrupted{false};

void onSignal(int) { interrupted = true; }

// A drive by its device node (a link such as /dev/cdrom included) or a disc
// image by its name in discs.ini; the logic still counts them in letters.
char cdLetterFor(const std::string& device, std::string& error) {
  std::error_code failed;
  const std::filesystem::path wanted = std::filesystem::weakly_canonical(device, failed);
  for (const cdrom::CdDriveEntry& drive : cdrom::listCdDrives()) {
    if (drive.type == cdrom::CdDriveType::Image
            ? drive.displayName == device
            : drive.path == device || (!failed && std::filesystem::weakly_canonical(drive.path, failed) == wanted)) {
      return drive.letter;
    }
  }
  error = "no CD drive or disc image " + device + " (--list-devices lists them)";
  return 0;
}

// The run itself; the logic, and with it the engine, ends on return.
int play(const PlayOptions& options, const Settings& settings, const EngineConfig& engineConfig, std::string device,
         char cdLetter) {
  VeltoLogic::Environment environment;
  environment.driverFiles = engineConfig.driverFiles();
  VeltoLogic logic(environment);
  if (!logic.initialize()) {
    std::fprintf(stderr, "quelda-play: cannot load the output engine\n");
    return 1;
  }
  PlaySession session(logic, stdout, stderr, options, ::isatty(STDERR_FILENO) == 1);
  session.setCdDrive(cdLetter);
  if (device.empty()) device = logic.getFirstStartDevice();
  if (device.empty() && !options.listDevices) return session.explainNoDevice(stderr);
  const bool ram = options.ramMB.has_value() || (!options.ramMB && settings.ramMode != 0);
  const int ramMB = options.ramMB.value_or(static_cast<int>(settings.expandRamSize));
  logic.setConfig(device, ram, options.dsd.value_or(dsdOutputFromConfig(settings.decodeMode)), ramMB);
  logic.setResampling(options.resample.value_or(settings.resample != 0));
  // Nobody can be asked here: the window's answers hold, --dsd dop answers
  // yes for this run, and a device not asked about is taken as a no (PCM).
  for (const auto& [name, takesDop] : settings.dopDevices) logic.setDopAnswer(name, takesDop);
  if (options.dsd == DsdOutput::Dop) {
    logic.setDopAnswer(device, true);
  } else if (!settings.dopDevices.contains(device)) {
    logic.setDopAnswer(device, false);
  }
  logic.setTrimEncoderDelay(!options.noTrim && settings.trimEncoderDelay != 0);
  if (options.listDevices) return session.listDevices();
  return session.run(interrupted);
}

}  // namespace

int main(int argc, char** argv) {
  if (const int status =
          platform::answerHelpOrVersion(argc, argv, "quelda-play", QUELDA_VERSION, PlayOptions::help().c_str());
      status >= 0) {
    return status;
  }
  PlayOptions options;
  std::string error;
  if (!PlayOptions::parse(argc, argv, options, error)) {
    std::fprintf(stderr, "quelda-play: %s\nTry 'quelda-play --help' for more information.\n", error.c_str());
    return 2;
  }
  char cdLetter = 0;
  if (options.cd && (cdLetter = cdLetterFor(*options.cd, error)) == 0) {
    std::fprintf(stderr, "quelda-play: %s\n", error.c_str());
    return 2;
  }
  platform::setDebugOutputEnabled(options.debug);

  // Read only: the window owns writing the settings.
  Settings settings;
  settings.read(Settings::defaultPath());
  std::string device = settings.device;
  if (options.device) {
    device = *options.device;
  } else if (options.capture || options.fast || options.render) {
    device = "Quelda Virtual Driver";
  }

  RenderTarget render;
  if (options.render && !render.prepare(*options.render, error)) {
    std::fprintf(stderr, "quelda-play: %s\n", error.c_str());
    return 2;
  }
  EngineConfig engineConfig;
  if (!engineConfig.prepare(options, device, error, render.captureFolder())) {
    std::fprintf(stderr, "quelda-play: %s\n", error.c_str());
    return 2;
  }

  // A closed terminal ends the run the way Ctrl+C does, so captures are
  // finished and recorded; output to a terminal or pipe that went away is
  // not worth dying for.
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  std::signal(SIGHUP, onSignal);
  std::signal(SIGPIPE, SIG_IGN);

  const int status = play(options, settings, engineConfig, device, cdLetter);
  if (!options.render || options.listDevices) return status;
  // The engine is gone: every session's capture is closed.
  if (!render.finish(stdout, error)) {
    std::fprintf(stderr, "quelda-play: %s\n", error.c_str());
    return status == 0 ? 1 : status;
  }
  return status;
}
