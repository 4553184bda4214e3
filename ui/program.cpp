// SPDX-License-Identifier: MIT
#include "ui/program.h"

#include <signal.h>
#include <unistd.h>

#include <QByteArray>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/application.h"
#include "convert/version.h"
#include "convert/write_signals.h"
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
    if (!proposed.isEmpty()) Form1->ProposeInput(proposed);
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
int UsageError(const QString& problem) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram,
               problem.toLocal8Bit().constData(), kProgram);
  return 2;
}

// What is wrong with a command line that `parser` refused, naming the option
// as it was written: an unknown one, or one given a value it does not take.
QString Problem(const QCommandLineParser& parser, const QStringList& arguments) {
  const QStringList unknown = parser.unknownOptionNames();
  for (const QString& argument : arguments.mid(1)) {
    if (argument == QLatin1String("--")) break;
    if (argument.startsWith(QLatin1String("--"))) {
      const QString name = argument.mid(2).section(QLatin1Char('='), 0, 0);
      if (unknown.contains(name)) return QStringLiteral("unknown option '--%1'").arg(name);
      if (argument.contains(QLatin1Char('='))) {
        return QStringLiteral("option '--%1' takes no value").arg(name);
      }
    } else if (argument.startsWith(QLatin1Char('-'))) {
      for (const QChar letter : argument.mid(1)) {
        if (unknown.contains(QString(letter))) {
          return QStringLiteral("unknown option '-%1'").arg(letter);
        }
      }
    }
  }
  return parser.errorText();
}

}  // namespace

int WindowProgramMain(int argc, char** argv, const TCreateForms& started) {
  char fallbackName[] = "vantrel";
  char* const program = argc > 0 && argv[0] ? argv[0] : fallbackName;
  QStringList arguments{QFile::decodeName(program)};
  for (int i = 1; i < argc; ++i)
    arguments << QFile::decodeName(argv[i]);

  QCommandLineParser parser;
  const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
  const QCommandLineOption version(QStringList{QStringLiteral("V"), QStringLiteral("version")});
  parser.addOption(help);
  parser.addOption(version);
  parser.addPositionalArgument(QStringLiteral("FILE"), QString());
  if (!parser.parse(arguments)) return UsageError(Problem(parser, arguments));
  if (parser.isSet(help)) return PrintToStandardOutput(kHelp) ? 0 : 1;
  if (parser.isSet(version)) {
    return PrintToStandardOutput(std::string(kProgram) + " " + VANTREL_VERSION + "\n") ? 0 : 1;
  }
  const QStringList files = parser.positionalArguments();
  if (files.size() > 1) {
    return UsageError(QStringLiteral("one FILE at most, and %1 were given").arg(files.size()));
  }

  QByteArray file = files.isEmpty() ? QByteArray() : QFile::encodeName(files.front());
  char* programArguments[] = {program, file.data(), nullptr};
  return RunWindowProgram(file.isEmpty() ? 1 : 2, programArguments, started);
}

}  // namespace vantrel
