// SPDX-License-Identifier: MIT
#include "ui/program.h"

#include <signal.h>
#include <unistd.h>

#include <QByteArray>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/application.h"
#include "convert/io/write_signals.h"
#include "convert/name_quoting.h"
#include "convert/version.h"
#include "ui/file_names.h"
#include "ui/main.h"
#include "ui/pictures.h"

namespace vantrel {

int RunWindowProgram(int argc, char** argv, const TCreateForms& started) {
  IgnoreWriteSignals();
  // The argument's own bytes: a name that is not valid UTF-8 keeps them.
  const QByteArray proposed = argc == 2 ? ArgumentPath(argv[1]) : QByteArray();
  return RunProgram(argv[0], ChipIcon(), [&](TApplication& application) {
    application.CreateMainForm(Form1);
    if (!proposed.isEmpty()) Form1->ProposeInput(proposed.toStdString());
    if (started) started(application);
  });
}

namespace {

constexpr char kProgram[] = "vantrel";

constexpr char kHelp[] =
    "Usage: vantrel [OPTION]... [FILE]\n"
    "Opens the window that converts Intel HEX files into assembler data\n"
    "statements. With FILE, the open dialog proposes FILE at the first click.\n"
    "\n"
    "  -h, --help      show this text and exit\n"
    "  -V, --version   show the version and exit\n"
    "\n"
    "The window needs a display (DISPLAY or WAYLAND_DISPLAY); vantrel-convert\n"
    "does the same conversion on the command line.\n"
    "\n"
    "Exit status: 0 when the window is closed, 1 when it cannot start, 2 for a\n"
    "usage error.\n";

// Writes `text` to standard output, unbuffered; false, with the failure
// reported, when it does not all get there. A reader that has gone makes the
// write fail with EPIPE instead of ending the process.
bool PrintToStandardOutput(const std::string& text) {
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &previous);
  std::size_t done = 0;
  int error = 0;
  while (done < text.size()) {
    const ssize_t written = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
    } else if (written < 0 && errno != EINTR) {
      error = errno;
      break;
    }
  }
  sigaction(SIGPIPE, &previous, nullptr);
  if (error == 0) return true;
  std::fprintf(stderr, "%s: standard output: %s\n", kProgram, std::strerror(error));
  return false;
}

// Prints a usage problem and the hint; the exit status is 2.
int UsageError(const std::string& problem) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram, problem.c_str(),
               kProgram);
  return 2;
}

// The command line as the file system's bytes: the options it sets, its
// FILEs, and the first thing wrong with it, if any.
struct TCommandLine {
  bool help = false;
  bool version = false;
  std::vector<char*> files;
  std::string problem;
};

// Takes the option of that name, without its dashes: true when there is one.
// Each option answers to each of its names after "--", as "--h" and "--help",
// and to its letter in a group after "-", as "-h" and "-Vh".
bool TakeOption(std::string_view name, TCommandLine& line) {
  if (name == "h" || name == "help") {
    line.help = true;
  } else if (name == "V" || name == "version") {
    line.version = true;
  } else {
    return false;
  }
  return true;
}

TCommandLine ReadCommandLine(int argc, char** argv) {
  TCommandLine line;
  bool options = true;
  for (int i = 1; i < argc && line.problem.empty(); ++i) {
    const std::string_view argument = argv[i];
    if (options && argument == "--") {
      options = false;
    } else if (!options || argument.size() < 2 || argument[0] != '-') {
      line.files.push_back(argv[i]);
    } else if (argument.starts_with("--")) {
      const std::string_view written = argument.substr(0, argument.find('='));
      if (!TakeOption(written.substr(2), line)) {
        line.problem = "unknown option " + QuotedArgument(written);
      } else if (written.size() < argument.size()) {
        line.problem = "option " + QuotedArgument(written) + " takes no value";
      }
    } else {
      // Each character after the dash is an option of its own, a byte that
      // is not UTF-8 counting as one; "=" after an option gives it a value.
      for (std::size_t at = 1; at < argument.size() && line.problem.empty();) {
        const std::size_t length = std::max<std::size_t>(1, Utf8CharacterAt(argument, at).length);
        const std::string_view letter = argument.substr(at, length);
        const std::string written = "-" + std::string(letter);
        at += length;
        if (!TakeOption(letter, line)) {
          line.problem = "unknown option " + QuotedArgument(written);
        } else if (at < argument.size() && argument[at] == '=') {
          line.problem = "option " + QuotedArgument(written) + " takes no value";
        }
      }
    }
  }
  return line;
}

}  // namespace

int WindowProgramMain(int argc, char** argv, const TCreateForms& started) {
  const TCommandLine line = ReadCommandLine(argc, argv);
  if (!line.problem.empty()) return UsageError(line.problem);
  if (line.help) return PrintToStandardOutput(kHelp) ? 0 : 1;
  if (line.version) {
    return PrintToStandardOutput(std::string(kProgram) + " " + VANTREL_VERSION + "\n") ? 0 : 1;
  }
  if (line.files.size() > 1) {
    return UsageError("one FILE at most, and " + std::to_string(line.files.size()) + " were given");
  }
  // The FILE goes on as main() got it: its bytes name the file, UTF-8 or not.
  char fallbackName[] = "vantrel";
  char* const program = argc > 0 && argv[0] ? argv[0] : fallbackName;
  char* programArguments[] = {program, line.files.empty() ? nullptr : line.files.front(), nullptr};
  return RunWindowProgram(line.files.empty() ? 1 : 2, programArguments, started);
}

}  // namespace vantrel
