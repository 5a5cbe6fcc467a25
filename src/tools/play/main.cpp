// SPDX-License-Identifier: GPL-3.0-or-later
// quelda-play: the player logic, engine and drivers without a window.
#include <csignal>
#include <cstdio>

#include "EngineConfig.h"
#include "PlayOptions.h"
#include "PlaySession.h"
#include "RenderTarget.h"
#include "logic/Settings.h"
#include "logic/VeltoLogic.h"
#include "platform/cli/StandardOptions.h"
#include "platform/debug/DebugOutput.h"

namespace {

std::atomic<bool> interrupted{false};

void onSignal(int) { interrupted = true; }

// The run itself; the logic, and with it the engine, ends on return.
int play(const PlayOptions& options, const Settings& settings, const EngineConfig& engineConfig, std::string device) {
  VeltoLogic::Environment environment;
  environment.driverFiles = engineConfig.driverFiles();
  VeltoLogic logic(environment);
  if (!logic.initialize()) {
    std::fprintf(stderr, "quelda-play: cannot load the output engine\n");
    return 1;
  }
  PlaySession session(logic, stdout);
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
  return session.run(options, interrupted);
}

}  // namespace

int main(int argc, char** argv) {
  if (const int status = platform::answerHelpOrVersion(argc, argv, "quelda-play", QUELDA_VERSION, PlayOptions::usage());
      status >= 0) {
    return status;
  }
  PlayOptions options;
  std::string error;
  if (!PlayOptions::parse(argc, argv, options, error)) {
    std::fprintf(stderr, "quelda-play: %s\n%s", error.c_str(), PlayOptions::usage());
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

  const int status = play(options, settings, engineConfig, device);
  if (!options.render || options.listDevices) return status;
  // The engine is gone: every session's capture is closed.
  if (!render.finish(stdout, error)) {
    std::fprintf(stderr, "quelda-play: %s\n", error.c_str());
    return status == 0 ? 1 : status;
  }
  return status;
}
