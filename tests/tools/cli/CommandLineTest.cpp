// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures/TempDir.h"

namespace {

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

std::string program(const std::string& name) {
  const char* bin = std::getenv("QUELDA_BIN_DIR");
  return std::string(bin != nullptr ? bin : ".") + "/" + name;
}

// Runs with no display, so the window must answer before it needs one.
Outcome run(const std::string& path, const std::string& arguments) {
  fixtures::TempDir dir;
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY '" + path + "' " + arguments + " >'" +
                              dir.file("out") + "' 2>'" + dir.file("err") + "' </dev/null";
  const int raw = std::system(command.c_str());
  const auto text = [](const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); };
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text(fixtures::readFile(dir.file("out"))),
          text(fixtures::readFile(dir.file("err")))};
}

enum class Answer { Usage, Version, UsageError };

struct Case {
  std::string path;
  std::string name;
  std::string arguments;
  Answer answer;
};

TEST(CommandLine, HelpVersionAndUnknownOptionsGoToTheirStreamsWithTheirStatus) {
  std::vector<Case> cases;
  for (const char* name : {"quelda-play", "quelda-probe"}) {
    const std::string path = program(name);
    cases.push_back({path, name, "--help", Answer::Usage});
    cases.push_back({path, name, "-h", Answer::Usage});
    cases.push_back({path, name, "--version", Answer::Version});
    cases.push_back({path, name, "--no-such-option", Answer::UsageError});
  }
  // Anywhere on the line, even after what would be a usage error.
  cases.push_back({program("quelda-play"), "quelda-play", "--repeat 7 --version", Answer::Version});
  cases.push_back({program("quelda-probe"), "quelda-probe", "info --help", Answer::Usage});
  cases.push_back({program("quelda-probe"), "quelda-probe", "info a.wav --no-such-option", Answer::UsageError});
#ifdef WINDOW_PROGRAM
  cases.push_back({WINDOW_PROGRAM, "quelda", "--help", Answer::Usage});
  cases.push_back({WINDOW_PROGRAM, "quelda", "--version", Answer::Version});
#endif

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.arguments);
    const Outcome o = run(c.path, c.arguments);
    const std::string usage = "usage: " + c.name + " ";
    switch (c.answer) {
      case Answer::Usage:
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.out.rfind(usage, 0), 0u) << o.out;
        EXPECT_NE(o.out.find(c.name + " --help | --version\n"), std::string::npos) << o.out;
        EXPECT_EQ(o.err, "");
        break;
      case Answer::Version:
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.out, c.name + " " EXPECTED_VERSION "\nLicense GPL-3.0-or-later\n");
        EXPECT_EQ(o.err, "");
        break;
      case Answer::UsageError:
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err.rfind(c.name + ": ", 0), 0u) << o.err;
        EXPECT_NE(o.err.find(usage), std::string::npos) << o.err;
        break;
    }
  }
}

// A full standard output is an error, not a silent success.
TEST(CommandLine, HelpThatCannotBeWrittenFails) {
  if (std::system("test -w /dev/full") != 0) GTEST_SKIP() << "no /dev/full";
  for (const char* name : {"quelda-play", "quelda-probe"}) {
    SCOPED_TRACE(name);
    const int raw = std::system(("'" + program(name) + "' --help >/dev/full 2>/dev/null").c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
  }
}

}  // namespace
