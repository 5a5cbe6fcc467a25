// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
// GCC 12 at -O1 with the sanitizers reports an uninitialised std::function
// inside <regex>'s automaton, a false positive in the library's own code.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/TempDir.h"

namespace {

// status is the exit code, or -1 when the shell did not exit normally.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

std::string program(const std::string& name) {
  // Binaries come from QUELDA_BIN_DIR, or from the current directory when it is unset.
  const char* bin = std::getenv("QUELDA_BIN_DIR");
  return std::string(bin != nullptr ? bin : ".") + "/" + name;
}

// Runs with no display, so the window must answer before it needs one.
Outcome run(const std::string& path, const std::string& arguments, const std::string& prefix = {}) {
  fixtures::TempDir dir;
  // prefix goes before env so callers can change the environment further; the path is
  // single-quoted but arguments are not, so the shell splits them into words, and stdin from
  // /dev/null keeps a program from waiting on input.
  const std::string command = prefix + " env -u DISPLAY -u WAYLAND_DISPLAY '" + path + "' " + arguments + " >'" +
                              dir.file("out") + "' 2>'" + dir.file("err") + "' </dev/null";
  // system returns a wait status, which WIFEXITED and WEXITSTATUS decode below.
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
    // Usage means status 0, stdout starting with the usage line and naming --help | --version, and
    // nothing on stderr; a version answer is exactly two lines; a usage error means status 2,
    // empty stdout, and stderr starting with the program name and pointing to --help.
    switch (c.answer) {
      case Answer::Usage:
        EXPECT_EQ(o.status, 0);
        // rfind from position 0 tests only for a prefix.
        EXPECT_EQ(o.out.rfind(usage, 0), 0u) << o.out;
        EXPECT_NE(o.out.find(c.name + " --help | --version\n"), std::string::npos) << o.out;
        EXPECT_EQ(o.err, "");
        break;
      case Answer::Version:
        EXPECT_EQ(o.status, 0);
        // EXPECTED_VERSION is a string literal, joined to the quoted space at compile time.
        EXPECT_EQ(o.out, c.name + " " EXPECTED_VERSION "\nLicense GPL-3.0-or-later\n");
        EXPECT_EQ(o.err, "");
        break;
      case Answer::UsageError:
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err.rfind(c.name + ": ", 0), 0u) << o.err;
        EXPECT_NE(o.err.find(c.name + " --help"), std::string::npos) << o.err;
        break;
    }
  }
}

// A full standard output is an error, not a silent success.
TEST(CommandLine, HelpThatCannotBeWrittenFails) {
  // Writes to /dev/full fail, so --help must exit with status 1; the test is skipped where that
  // device is missing or not writable.
  if (std::system("test -w /dev/full") != 0) GTEST_SKIP() << "no /dev/full";
  for (const char* name : {"quelda-play", "quelda-probe"}) {
    SCOPED_TRACE(name);
    const int raw = std::system(("'" + program(name) + "' --help >/dev/full 2>/dev/null").c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
  }
}

#ifdef WINDOW_PROGRAM
// With no window running and no display, a command or file cannot go
// anywhere: a clear message and status 1, not an abort in the toolkit.
TEST(CommandLine, WindowWithoutDisplayOrRunningWindowSaysSo) {
  fixtures::TempDir config;
  for (const char* arguments : {"--pause", "--next", "some.wav", ""}) {
    SCOPED_TRACE(arguments);
    // Adds an empty temporary XDG_CONFIG_HOME and removes QT_QPA_PLATFORM, on top of run's removal
    // of both display variables.
    const Outcome o = run(WINDOW_PROGRAM, arguments, "env -u QT_QPA_PLATFORM XDG_CONFIG_HOME='" + config.path() + "'");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err.rfind("quelda: no ", 0), 0u) << o.err;
    EXPECT_NE(o.err.find("no display"), std::string::npos) << o.err;
  }
}
#endif

// The options and exit statuses a manual page documents, from the tag lines
// of its OPTIONS and EXIT STATUS sections.
struct Documented {
  std::set<std::string> options;
  std::set<int> statuses;
};

Documented fromManPage(const std::string& path) {
  std::ifstream in(path);
  Documented d;
  std::string line;
  std::string section;
  bool tag = false;
  const std::regex option(R"((^|[\s"])(--?[a-zA-Z][a-zA-Z-]*))");
  while (std::getline(in, line)) {
    // A .SH line names the section for the tag lines that follow it.
    if (line.rfind(".SH ", 0) == 0) section = line.substr(4);
    // A tag line is the one right after .TP or .TQ; isTag takes the flag set by the previous line
    // before this line sets it anew.
    const bool isTag = tag;
    tag = line == ".TP" || line == ".TQ";
    if (!isTag) continue;
    std::string text;
    // Dropping backslashes turns escaped dashes such as \-\-help into --help.
    for (char c : line) {
      if (c != '\\') text += c;
    }
    if (section == "OPTIONS") {
      // Group 2 is each option after the line start, a space or a quote, so .B -h, --help yields
      // -h and --help.
      for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it) {
        d.options.insert((*it)[2]);
      }
    } else if (section == "EXIT STATUS" && text.rfind(".B ", 0) == 0) {
      // An exit status tag is .B followed by the number, so .B 2 gives 2.
      d.statuses.insert(std::stoi(text.substr(3)));
    }
  }
  return d;
}

// The same from --help: the option column and the exit status table.
Documented fromHelp(const std::string& help) {
  std::istringstream in(help);
  Documented d;
  std::string line;
  bool statuses = false;
  const std::regex option(R"(^ +(-[a-zA-Z], )?(--[a-zA-Z][a-zA-Z-]*))");
  while (std::getline(in, line)) {
    // From the exit status: heading on, lines are read only for statuses.
    if (line == "exit status:") statuses = true;
    std::smatch m;
    if (statuses) {
      // A status row is two spaces, a number, more spaces, then text.
      if (std::regex_search(line, m, std::regex(R"(^  (\d+) +\S)"))) d.statuses.insert(std::stoi(m[1]));
    } else if (std::regex_search(line, m, option)) {
      // The short form is kept as its two characters, so a line such as -h, --help with its text
      // yields both -h and --help.
      if (m[1].matched) d.options.insert(m[1].str().substr(0, 2));
      d.options.insert(m[2]);
    }
  }
  return d;
}

TEST(CommandLine, ManualPagesAgreeWithHelpOnOptionsAndExitStatuses) {
  std::vector<std::pair<std::string, std::string>> programs = {{"quelda-play", program("quelda-play")},
                                                               {"quelda-probe", program("quelda-probe")}};
#ifdef WINDOW_PROGRAM
  programs.emplace_back("quelda", WINDOW_PROGRAM);
#endif
  for (const auto& [name, path] : programs) {
    SCOPED_TRACE(name);
    const Documented page = fromManPage(std::string(QUELDA_SOURCE_DIR) + "/doc/man/" + name + ".1.in");
    const Outcome help = run(path, "--help");
    ASSERT_EQ(help.status, 0);
    const Documented told = fromHelp(help.out);
    // Minimum counts keep a help text that fails to parse from matching an empty page.
    EXPECT_GE(told.options.size(), 4u) << help.out;
    EXPECT_GE(told.statuses.size(), 2u) << help.out;
    EXPECT_EQ(page.options, told.options);
    EXPECT_EQ(page.statuses, told.statuses);
    // One line per option, each saying what it does.
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) {
      // Option lines start with spaces and a dash; each needs, after a gap of two or more spaces,
      // a word beginning with a letter followed by more text.
      if (!std::regex_search(line, std::regex("^ +-"))) continue;
      EXPECT_TRUE(std::regex_search(line, std::regex(R"(\S  +[A-Za-z]\S* \S)"))) << "no help text: " << line;
    }
  }
}

}  // namespace
