// SPDX-License-Identifier: MIT
// The command-line front end, run as a separate process the way build scripts
// run it: every command line with its standard input, exit status, standard
// error, standard output and the files it leaves behind.
//
// A child never inherits the test's standard input (it reads a file or
// /dev/null), starts with SIGPIPE and SIGXFSZ at their defaults, and is killed
// when it outlives its deadline, so a program that waits for input or dies of
// a signal fails its case instead of hanging or passing the whole run.
//
// Built with VANTREL_WINE (cli_wine_tests), the same tests run the Windows
// program under that wine: VANTREL_CONVERT_EXE is then the .exe. Where Windows
// has no counterpart of what a test does (POSIX signals, terminals, sockets,
// FIFOs, symbolic links, file size limits, control characters in names, the
// shell's PATH), the test or the case is skipped with its reason; where the
// Windows program keeps a rule by other means (a closed pipe), or Windows
// words an error otherwise (UnderWine), the case expects what it does there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/options.h"
#include "cli/output_options.h"
#include "convert/conversion.h"
#include "convert/io/text_file.h"
#include "convert/name_quoting.h"
#include "convert/version.h"
#include "tests/support/child_process.h"
#include "tests/support/hex_records.h"
#include "tests/support/temp_dir.h"
#ifdef VANTREL_WINE
#include "wine_environment.h"
#endif

namespace vantrel {
namespace {

using testing::HexRecord;
using testing::ReadFile;
using testing::TempDir;
using testing::TStream;
using testing::WriteFile;

// Where the child's standard output goes.
enum class TStdout {
  Capture,     // a file the test reads afterwards
  File,        // a file of the folder, created or emptied as the shell's > does
  Append,      // a file of the folder, opened O_APPEND as >> does
  ClosedPipe,  // a pipe whose read end is closed before the child starts
  Full,        // /dev/full
  Null,        // /dev/null
  // Standard input and output are one terminal (or one socket): the test
  // types standard input's file into it, then an end of file (or sends the
  // file and shuts its side for writing), and reads what comes back.
  Terminal,
  Socket,
};

struct TChild {
  std::vector<std::string> args{};
  std::string program = VANTREL_CONVERT_EXE;
  std::string folder{};     // the child's working folder
  std::string stdinFile{};  // a file of the folder; /dev/null when empty
  TStdout stdoutKind = TStdout::Capture;
  std::string stdoutFile{};  // for TStdout::File and Append, a file of the folder
  std::optional<rlim_t> fileSizeLimit{};
  int ignoredSignal = 0;      // a signal the child starts with ignored, as nohup does SIGHUP
  std::vector<int> closed{};  // standard descriptors the child starts without, as 2>&- leaves it
  std::optional<mode_t> umask{};
  // Runs in the test while the child runs, given its process id.
  std::function<void(pid_t)> whileRunning{};
};

struct TOutcome {
  int status = -1;  // the exit status, -1 when the child did not exit
  int signal = 0;   // the signal that ended it, 0 when it exited
  bool timedOut = false;
  std::string out;  // for TStdout::Capture, Terminal and Socket only
  std::string err;
};

constexpr auto kDeadline = std::chrono::seconds(30);
constexpr unsigned kAlarmSeconds = 20;

// Everything the descriptor `fd` gives until its end (or, for a terminal's
// master side, until no one holds the terminal open).
std::string ReadAll(int fd) {
  std::string bytes;
  char block[4096];
  for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0 || (n < 0 && errno == EINTR);) {
    if (n > 0) bytes.append(block, static_cast<std::size_t>(n));
  }
  return bytes;
}

bool WriteAll(int fd, const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// One terminal whose two sides the test holds: `slave` becomes the child's
// standard input and output, `master` is where the test types and reads.
// Echo and output processing are off, so the bytes come back as written.
struct TTerminal {
  int master = -1;
  int slave = -1;
};

std::optional<TTerminal> OpenTerminal() {
  TTerminal terminal;
  const auto fail = [&]() -> std::optional<TTerminal> {
    if (terminal.slave >= 0) ::close(terminal.slave);
    if (terminal.master >= 0) ::close(terminal.master);
    return std::nullopt;
  };
  terminal.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal.master < 0 || ::grantpt(terminal.master) != 0 || ::unlockpt(terminal.master) != 0) {
    return fail();
  }
  const char* name = ::ptsname(terminal.master);
  terminal.slave = name ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
  termios modes{};
  if (terminal.slave < 0 || ::tcgetattr(terminal.slave, &modes) != 0) return fail();
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
  modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  if (::tcsetattr(terminal.slave, TCSANOW, &modes) != 0) return fail();
  return terminal;
}

TOutcome RunChild(const TChild& child) {
  TempDir capture;
  const std::string outPath = capture / "stdout";
  const std::string errPath = capture / "stderr";
  const std::string inPath =
      child.stdinFile.empty() ? "/dev/null" : child.folder + "/" + child.stdinFile;
  std::string stdoutPath = outPath;
  int stdoutFlags = O_WRONLY | O_CREAT | O_TRUNC;
  if (child.stdoutKind == TStdout::File) {
    stdoutPath = child.folder + "/" + child.stdoutFile;
  } else if (child.stdoutKind == TStdout::Append) {
    stdoutPath = child.folder + "/" + child.stdoutFile;
    stdoutFlags = O_WRONLY | O_APPEND;
  } else if (child.stdoutKind == TStdout::Full || child.stdoutKind == TStdout::Null) {
    stdoutPath = child.stdoutKind == TStdout::Full ? "/dev/full" : "/dev/null";
    stdoutFlags = O_WRONLY;
  }
  // The test's side of a pipe, a terminal or a socket, and the child's.
  int mine = -1;
  int theirs = -1;
  if (child.stdoutKind == TStdout::ClosedPipe) {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe2: " << std::strerror(errno);
      return {};
    }
    ::close(pipeEnds[0]);  // nobody will ever read
    theirs = pipeEnds[1];
  } else if (child.stdoutKind == TStdout::Terminal) {
    const auto terminal = OpenTerminal();
    if (!terminal) {
      ADD_FAILURE() << "no terminal: " << std::strerror(errno);
      return {};
    }
    mine = terminal->master;
    theirs = terminal->slave;
    // Canonical input: the lines, then an end of file at the start of a line.
    if (!WriteAll(mine, ReadFile(inPath) + "\x04")) ADD_FAILURE() << "cannot type the input";
  } else if (child.stdoutKind == TStdout::Socket) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
      ADD_FAILURE() << "socketpair: " << std::strerror(errno);
      return {};
    }
    mine = ends[0];
    theirs = ends[1];
    if (!WriteAll(mine, ReadFile(inPath)) || ::shutdown(mine, SHUT_WR) != 0) {
      ADD_FAILURE() << "cannot send the input";
    }
  }
  const bool sharedStdin =
      child.stdoutKind == TStdout::Terminal || child.stdoutKind == TStdout::Socket;
  testing::TChildSetup setup{
      .folder = child.folder,
      .in = sharedStdin ? TStream::Descriptor(theirs) : TStream::ReadFrom(inPath),
      .out = theirs >= 0 ? TStream::Descriptor(theirs) : TStream::WriteTo(stdoutPath, stdoutFlags),
      .err = TStream::WriteTo(errPath),
      .alarmSeconds = kAlarmSeconds};  // a hanging child dies of SIGALRM
#ifdef VANTREL_WINE
  if (child.program == VANTREL_CONVERT_EXE) {
    setup.argv.assign(std::begin(kWineCommand), std::end(kWineCommand));
    for (const char* assignment : kWineEnvironment)
      setup.environment.push_back(testing::Assignment(assignment));
  }
#endif
  setup.argv.push_back(child.program);
  setup.argv.insert(setup.argv.end(), child.args.begin(), child.args.end());
  // The program must ignore SIGPIPE and SIGXFSZ itself: the child starts with
  // every signal at its default but the one a case ignores.
  if (child.ignoredSignal != 0) setup.ignoredSignals.push_back(child.ignoredSignal);
  if (child.fileSizeLimit) setup.limits.emplace_back(RLIMIT_FSIZE, *child.fileSizeLimit);
  setup.closed = child.closed;
  setup.umask = child.umask;

  testing::TChildProcess process(std::move(setup));
  const bool started = process.Start();
  if (theirs >= 0) ::close(theirs);
  TOutcome outcome;
  if (!started) {
    ADD_FAILURE() << process.Error();
    if (mine >= 0) ::close(mine);
    return outcome;
  }
  if (child.whileRunning) child.whileRunning(process.Pid());
  const testing::TExit exit = process.Wait(kDeadline);
  outcome.status = exit.status;
  outcome.signal = exit.signal;
  outcome.timedOut = exit.timedOut;
  if (child.stdoutKind == TStdout::Capture) outcome.out = ReadFile(outPath);
  if (mine >= 0) {
    outcome.out = ReadAll(mine);
    ::close(mine);
  }
  outcome.err = ReadFile(errPath);
  return outcome;
}

std::string Describe(const TOutcome& outcome) {
  return "exit " + std::to_string(outcome.status) + ", signal " + std::to_string(outcome.signal) +
         (outcome.timedOut ? ", killed at the deadline" : "") + "\nstderr:\n" + outcome.err +
         "stdout:\n" + outcome.out;
}

// Small inputs of our own, each with the statements it gives by default.
// a.hex: an address record (converted like any record with data) and 3 bytes.
constexpr const char* kA = ":020000040800F2\r\n:0300300002337A1E\r\n:00000001FF\r\n";
constexpr const char* kAOut = " DB 0x08,0x00\r\n DB 0x02,0x33,0x7A\r\n";
constexpr const char* kB = ":020000001122CB\r\n:00000001FF\r\n";
constexpr const char* kBOut = " DB 0x11,0x22\r\n";
// c.hex: LF line ends, and small letters, which are copied as they stand.
constexpr const char* kC = ":0400100001020a0bd4\n:00000001ff\n";
constexpr const char* kCOut = " DB 0x01,0x02,0x0a,0x0b\r\n";

// For --check: each line one problem of the line's shape, then the missing
// end-of-file record after the last line.
constexpr const char* kShape =
    "020000040800F2\r\n"      // 1: no ':'
    ":0200000011G2CB\r\n"     // 2: 'G' at column 12
    ":02000000\t122CB\r\n"    // 3: a tab at column 10
    ":000000\r\n"             // 4: 7 characters
    ":0300300002337A1\r\n"    // 5: 15 digits
    ":0400300002337A1E\r\n";  // 6: count 4, 3 bytes held
constexpr const char* kShapeErr =
    "shape.hex:1:1: error: record does not start with ':'\n"
    "shape.hex:2:12: error: character 'G' is not a hex digit\n"
    "shape.hex:3:10: error: character 0x09 is not a hex digit\n"
    "shape.hex:4:8: error: record is too short: 7 characters, the shortest has 11\n"
    "shape.hex:5:16: error: odd number of hex digits (15)\n"
    "shape.hex:6:2: error: count says 4 data bytes, the line holds 3\n"
    "shape.hex:7:1: warning: missing end-of-file record\n";
// For --check: well-shaped records whose fields are wrong. (A line too long
// to check cannot arise here: the command keeps 521 characters of a line, all
// that the longest record needs, and a longer one fails its count.)
constexpr const char* kFields =
    ":020000040800F2\r\n"      // 1: base 0x08000000
    ":0400000408000000F0\r\n"  // 2: a linear address of 4 bytes
    ":0100000612E7\r\n"        // 3: type 06
    ":0300300002337A1E\r\n"    // 4: 0x08000030 to 0x08000032
    ":02002F00AABB6A\r\n"      // 5: 0x0800002F and 0x08000030, the second held by line 4
    ":01004000AA16\r\n"        // 6: checksum off by one
    "\r\n"                     // 7: empty, skipped
    ":00000001FF\r\n"          // 8: end of file
    ":01005000119E\r\n";       // 9: after the end
constexpr const char* kFieldsErr =
    "fields.hex:2:2: error: extended linear address record has 4 data bytes, expected 2\n"
    "fields.hex:3:8: error: unknown record type 0x06\n"
    "fields.hex:5:12: error: data at 0x8000030 differs from line 4 (0xBB here, 0x02 there)\n"
    "fields.hex:6:12: error: checksum is 0x16, expected 0x15\n"
    "fields.hex:9:1: warning: record after the end-of-file record on line 8\n";
// Small letters and LF, CR and CR LF line ends are all well-formed.
constexpr const char* kMixed = ":0300300002337a1e\n:020000001122cb\r:00000001ff\r\n";

// The files every case starts with.
const std::map<std::string, std::string>& Fixtures() {
  static const std::map<std::string, std::string> fixtures = {
      {"a.hex", kA},           {"b.hex", kB},         {"c.hex", kC},     {"shape.hex", kShape},
      {"fields.hex", kFields}, {"mixed.hex", kMixed}, {"empty.hex", ""},
  };
  return fixtures;
}

constexpr const char* kTry = "Try 'vantrel-convert --help' for more information.\n";

std::string Usage(const std::string& problem) {
  return "vantrel-convert: " + problem + "\n" + kTry;
}

// A file a case adds to the fixtures.
struct TGiven {
  std::string name{};
  std::string bytes{};
  mode_t mode = 0644;
  bool locked = false;      // another run holds the write lock on it
  bool folder = false;      // a folder instead of a file
  bool fifo = false;        // a FIFO instead of a file
  std::string linkTo{};     // a second name of this fixture instead of a file
  std::string symlinkTo{};  // a symbolic link to this fixture instead of a file
};

// bad.hex, given by the cases that need it: b.hex's record, then one with a
// wrong checksum, an error with --addresses=skip.
const TGiven kBadHex = {.name = "bad.hex",
                        .bytes = ":020000001122CB\r\n:0300300002337A1F\r\n:00000001FF\r\n"};
constexpr const char* kBadErr = "bad.hex:2:16: error: checksum is 0x1F, expected 0x1E\n";

// The warning of a data-mode conversion of an input with one address
// record (a.hex's 04): written as data, as the window writes it.
std::string AddressWarning(std::string_view name) {
  return std::string(name) +
         ": warning: 1 address or start record written as data (--addresses=org or "
         "--assembler places them)\n";
}

struct TCommandCase {
  const char* name;
  std::vector<std::string> args{};
  int status = 0;
  int signal = 0;  // the signal the program must die of, instead of exiting
  std::string err{};
  std::string out{};  // all of standard output when it is captured
  // The files afterwards, bytes or nullopt for none. A fixture or given file
  // that is not listed must be unchanged, and no other file may appear.
  std::map<std::string, std::optional<std::string>> files{};
  std::string stdinFile{};
  TStdout stdoutKind = TStdout::Capture;
  std::string stdoutFile{};
  std::vector<TGiven> given{};
  std::vector<int> closed{};  // standard descriptors closed when the program starts
  std::optional<mode_t> umask{};
};

const std::vector<TCommandCase>& CommandCases() {
  static const std::vector<TCommandCase> cases = {
      // Inputs in order, each to its own name; a failure in the middle does
      // not stop the next one.
      {.name = "OneInputToTheSuggestedName",
       .args = {"a.hex"},
       .err = AddressWarning("a.hex"),
       .files = {{"a.TXT", kAOut}}},
      {.name = "SeveralInputsOneMissingInTheMiddle",
       .args = {"a.hex", "missing.hex", "c.hex"},
       .status = 1,
       .err = AddressWarning("a.hex") + "vantrel-convert: missing.hex: File not found.\n",
       .files = {{"a.TXT", kAOut}, {"missing.TXT", std::nullopt}, {"c.TXT", kCOut}}},
      {.name = "SeveralInputsEachFailingForItsOwnReason",
       .args = {"nowhere/a.hex", "b.hex", "d.hex", "empty.hex"},
       .status = 1,
       .err = "vantrel-convert: nowhere/a.hex: Invalid filename.\n"
              "vantrel-convert: d.hex: File access denied.\n"
              "empty.hex:1:1: warning: input holds no record\n",
       .files = {{"b.TXT", kBOut}, {"empty.TXT", ""}, {"d.TXT", std::nullopt}},
       .given = {{.name = "d.hex", .folder = true}}},
      {.name = "PathsAfterDoubleDashMayStartWithADash",
       .args = {"--", "-fw.hex"},
       .files = {{"-fw.TXT", kBOut}},
       .given = {{.name = "-fw.hex", .bytes = kB}}},

      // -o
      {.name = "OutputOptionForOneInput",
       .args = {"-o", "prog.asm", "a.hex"},
       .err = AddressWarning("a.hex"),
       .files = {{"prog.asm", kAOut}, {"a.TXT", std::nullopt}}},
      {.name = "OutputOptionLongFormReplacesAFile",
       .args = {"--output=prog.asm", "c.hex"},
       .files = {{"prog.asm", kCOut}},
       .given = {{.name = "prog.asm", .bytes = "an older, longer file\r\nof two lines\r\n"}}},
      {.name = "OutputOptionWithTwoInputs",
       .args = {"-o", "prog.asm", "a.hex", "b.hex"},
       .status = 2,
       .err = Usage("--output names the output of one INPUT, and 2 were given"),
       .files = {{"prog.asm", std::nullopt}, {"a.TXT", std::nullopt}, {"b.TXT", std::nullopt}}},
      {.name = "MissingInputWritesNoOutput",
       .args = {"-o", "prog.asm", "missing.hex"},
       .status = 1,
       .err = "vantrel-convert: missing.hex: File not found.\n",
       .files = {{"prog.asm", std::nullopt}}},

      // The standard streams, used as the descriptors given.
      {.name = "StandardInputToStandardOutput",
       .args = {"-"},
       .err = AddressWarning("standard input"),
       .out = kAOut,
       .files = {{"-", std::nullopt}, {"-.TXT", std::nullopt}},
       .stdinFile = "a.hex"},
      {.name = "StandardInputToANamedOutput",
       .args = {"-", "-o", "prog.asm"},
       .files = {{"prog.asm", kCOut}},
       .stdinFile = "c.hex"},
      {.name = "NamedInputToStandardOutput", .args = {"-o", "-", "b.hex"}, .out = kBOut},
      {.name = "StandardInputBesideNamedInputs",
       .args = {"a.hex", "-", "c.hex"},
       .err = AddressWarning("a.hex"),
       .out = kBOut,
       .files = {{"a.TXT", kAOut}, {"c.TXT", kCOut}},
       .stdinFile = "b.hex"},
      {.name = "AppendingStandardOutputKeepsWhatTheFileHeld",
       .args = {"-"},
       .err = AddressWarning("standard input"),
       .files = {{"log.asm", std::string("; built earlier\r\n") + kAOut}},
       .stdinFile = "a.hex",
       .stdoutKind = TStdout::Append,
       .stdoutFile = "log.asm",
       .given = {{.name = "log.asm", .bytes = "; built earlier\r\n"}}},
      // Quietly, as cat: the shell sees 141.
      {.name = "ClosedPipeOnStandardOutput",
       .args = {"-o", "-", "a.hex"},
       .signal = SIGPIPE,
       .err = AddressWarning("a.hex"),
       .stdoutKind = TStdout::ClosedPipe},
      {.name = "ClosedPipeOnStandardOutputAfterAnotherInput",
       .args = {"b.hex", "-"},
       .signal = SIGPIPE,
       .err = AddressWarning("standard input"),
       .files = {{"b.TXT", kBOut}},
       .stdinFile = "a.hex",
       .stdoutKind = TStdout::ClosedPipe},
      {.name = "FullDeviceOnStandardOutput",
       .args = {"-"},
       .status = 1,
       .err = "vantrel-convert: standard output: I/O error 112 (No space left on device).\n",
       .stdinFile = "a.hex",
       .stdoutKind = TStdout::Full},
      {.name = "StandardInputIsAFolder",
       .args = {"-"},
       .status = 1,
       .err = "vantrel-convert: standard input: File access denied.\n",
       .stdinFile = "d",
       .given = {{.name = "d", .folder = true}}},
      // A standard descriptor closed at the start stays a standard stream:
      // no file the program opens takes its number, so the diagnostics
      // never reach an output file and an input is never standard output.
      {.name = "ClosedStandardInputAndErrorKeepDiagnosticsOutOfTheOutput",  // 2>&- <&-
       .args = {"noend.hex"},
       .files = {{"noend.TXT", " DB 0x02,0x33,0x7A\r\n"}},
       .given = {{.name = "noend.hex", .bytes = ":0300300002337A1E\n"}},
       .closed = {0, 2}},
      {.name = "ClosedStandardErrorKeepsDiagnosticsOutOfANamedOutput",  // -o out - < w 2>&-
       .args = {"-o", "out.asm", "-"},
       .files = {{"out.asm", " DB 0x02,0x33,0x7A\r\n"}},
       .stdinFile = "noend.hex",
       .given = {{.name = "noend.hex", .bytes = ":0300300002337A1E\n"}},
       .closed = {2}},
      {.name = "ClosedStandardOutputIsNoInput",  // -o - a.hex >&-
       .args = {"-o", "-", "a.hex"},
       .err = AddressWarning("a.hex"),
       .closed = {1}},
      {.name = "StandardInputTwice",
       .args = {"-", "-"},
       .status = 2,
       .err = Usage("standard input (-) can be read only once"),
       .stdinFile = "a.hex"},

      // Standard output on a regular file is one of the command's outputs
      // from the conversion that writes it on, known by its descriptor.
      {.name = "StandardOutputIsTheFileOfALaterOutput",  // - a.hex < b.hex > a.TXT
       .args = {"-", "a.hex"},
       .status = 1,
       .err = "vantrel-convert: a.TXT: Output file is also the output of an earlier input.\n",
       .files = {{"a.TXT", kBOut}},
       .stdinFile = "b.hex",
       .stdoutKind = TStdout::File,
       .stdoutFile = "a.TXT"},
      {.name = "StandardOutputIsTheFileOfAnEarlierOutput",  // a.hex - < b.hex > a.TXT
       .args = {"a.hex", "-"},
       .status = 1,
       .err = AddressWarning("a.hex") +
              "vantrel-convert: standard output: Output file is also the output of an earlier "
              "input.\n",
       .files = {{"a.TXT", kAOut}},
       .stdinFile = "b.hex",
       .stdoutKind = TStdout::File,
       .stdoutFile = "a.TXT"},
      {.name = "StandardOutputAppendsToAnotherInput",  // - b.hex < a.hex >> b.hex
       .args = {"-", "b.hex"},
       .status = 1,
       .err = "vantrel-convert: standard output: Output file is also an input of this command.\n",
       .files = {{"b.TXT", kBOut}},
       .stdinFile = "a.hex",
       .stdoutKind = TStdout::Append,
       .stdoutFile = "b.hex"},
      {.name = "StandardOutputAppendsToItsOwnInput",  // -o - a.hex >> a.hex
       .args = {"-o", "-", "a.hex"},
       .status = 1,
       .err = "vantrel-convert: standard output: Output file is the same as the input file.\n",
       .stdoutKind = TStdout::Append,
       .stdoutFile = "a.hex"},
      {.name = "StandardOutputAppendsToStandardInput",  // - < a.hex >> a.hex
       .args = {"-"},
       .status = 1,
       .err = "vantrel-convert: standard output: Output file is the same as the input file.\n",
       .stdinFile = "a.hex",
       .stdoutKind = TStdout::Append,
       .stdoutFile = "a.hex"},
      {.name = "StandardOutputThatAnotherRunWrites",
       .args = {"-"},
       .status = 1,
       .err = "vantrel-convert: standard output: I/O error 32.\n",
       .stdinFile = "a.hex",
       .stdoutKind = TStdout::Append,
       .stdoutFile = "busy.asm",
       .given = {{.name = "busy.asm", .bytes = "being written\r\n", .locked = true}}},
      // Nothing written to standard output: it is no output of the command.
      {.name = "StandardOutputThatNoConversionWrites",  // a.hex > a.TXT
       .args = {"a.hex"},
       .err = AddressWarning("a.hex"),
       .files = {{"a.TXT", kAOut}},
       .stdoutKind = TStdout::File,
       .stdoutFile = "a.TXT"},

      // What is not a regular file is never refused for being another file
      // of the command: two names of one terminal, socket or device lose
      // nothing to each other.
      {.name = "TerminalAsStandardInputAndOutput",
       .args = {"-"},
       .out = kCOut,
       .stdinFile = "c.hex",
       .stdoutKind = TStdout::Terminal},
      {.name = "SocketAsStandardInputAndOutput",
       .args = {"-"},
       .out = kCOut,
       .stdinFile = "c.hex",
       .stdoutKind = TStdout::Socket},
      {.name = "NullDeviceAsInputAndOutput", .args = {"-w", "-o", "/dev/null", "/dev/null"}},
      {.name = "NullDeviceAsStandardInputAndOutput",
       .args = {"-w", "-"},
       .stdoutKind = TStdout::Null},

      // Settings.
      {.name = "SuffixFormatInSmallLettersAndAnEmptyDirective",
       .args = {"-f", "0ffh", "-d", "", "a.hex"},
       .err = AddressWarning("a.hex"),
       .files = {{"a.TXT", "  008h,000h\r\n  002h,033h,07Ah\r\n"}}},
      {.name = "LongOptionsWithValuesAfterEqualsSigns",
       .args = {"--directive=DEFB", "--format=0XfF", "b.hex"},
       .files = {{"b.TXT", " DEFB 0x11,0x22\r\n"}}},
      {.name = "LastValueOfAnOptionWins",
       .args = {"-d", "DW", "-f", "0FFh", "-d", ".byte", "-f", "0xFF", "b.hex"},
       .files = {{"b.TXT", " .byte 0x11,0x22\r\n"}}},

      // Errors that name the input, and errors that name the output.
      {.name = "InputMissing",
       .args = {"missing.hex"},
       .status = 1,
       .err = "vantrel-convert: missing.hex: File not found.\n"},
      {.name = "OutputFolderMissing",
       .args = {"-o", "nowhere/out.asm", "a.hex"},
       .status = 1,
       .err = "vantrel-convert: nowhere/out.asm: Invalid filename.\n"},
      {.name = "OutputReadOnlyIsRefusedEvenForRoot",
       .args = {"b.hex"},
       .status = 1,
       .err = "vantrel-convert: b.TXT: File access denied.\n",
       .given = {{.name = "b.TXT", .bytes = "kept\r\n", .mode = 0444}}},
      {.name = "OutputIsAFolder",
       .args = {"-o", "d", "a.hex"},
       .status = 1,
       .err = "vantrel-convert: d: File access denied.\n",
       .given = {{.name = "d", .folder = true}}},
      {.name = "OutputIsTheInputUnderAnotherName",
       .args = {"-o", "./a.hex", "a.hex"},
       .status = 1,
       .err = "vantrel-convert: ./a.hex: Output file is the same as the input file.\n"},
      {.name = "OutputIsTheFileStandardInputReads",
       .args = {"-", "-o", "c.hex"},
       .status = 1,
       .err = "vantrel-convert: c.hex: Output file is the same as the input file.\n",
       .stdinFile = "c.hex"},
      {.name = "OutputOnAFullDevice",
       .args = {"-o", "/dev/full", "a.hex"},
       .status = 1,
       .err = "vantrel-convert: /dev/full: I/O error 112 (No space left on device).\n"},
      {.name = "OutputLockedByAnotherRun",
       .args = {"-o", "busy.asm", "a.hex"},
       .status = 1,
       .err = "vantrel-convert: busy.asm: I/O error 32.\n",
       .given = {{.name = "busy.asm", .bytes = "being written\r\n", .locked = true}}},

      // An output that the command reads or has written is left alone.
      {.name = "OutputIsAnotherInput",
       .args = {"a.hex", "./a.TXT"},
       .status = 1,
       .err = "vantrel-convert: a.TXT: Output file is also an input of this command.\n"
              "vantrel-convert: ./a.TXT: Output file is the same as the input file.\n",
       .given = {{.name = "a.TXT", .bytes = kB}}},
      {.name = "OutputIsAnotherInputByAHardLink",
       .args = {"c.hex", "b.hex"},
       .status = 1,
       .err = "vantrel-convert: c.TXT: Output file is also an input of this command.\n",
       .files = {{"b.TXT", kBOut}},
       .given = {{.name = "c.TXT", .linkTo = "b.hex"}}},
      // Standard input's file is an input of the command as much as a named one.
      {.name = "OutputIsTheFileOfStandardInput",
       .args = {"a.hex", "-"},
       .status = 1,
       .err = "vantrel-convert: a.TXT: Output file is also an input of this command.\n",
       .out = kBOut,
       .stdinFile = "a.TXT",
       .given = {{.name = "a.TXT", .bytes = kB}}},
      {.name = "OutputOfAnEarlierInput",
       .args = {"a.hex", "a.HEX"},
       .status = 1,
       .err = AddressWarning("a.hex") +
              "vantrel-convert: a.TXT: Output file is also the output of an earlier input.\n",
       .files = {{"a.TXT", kAOut}},
       .given = {{.name = "a.HEX", .bytes = kB}}},
      // The same file under another spelling is still the earlier output.
      {.name = "OutputOfAnEarlierInputUnderAnotherName",
       .args = {"a.hex", "./a.HEX"},
       .status = 1,
       .err = AddressWarning("a.hex") +
              "vantrel-convert: ./a.TXT: Output file is also the output of an earlier input.\n",
       .files = {{"a.TXT", kAOut}},
       .given = {{.name = "a.HEX", .bytes = kB}}},

      // No partial output: a conversion that fails after it began its
      // output takes it back, and never leaves its temporary name behind.
      // (Reading /proc/self/mem from its start fails with EIO once the
      // output is open.) A file that the output was to replace stays as it
      // was.
      {.name = "FailedReadRemovesTheOutputItMade",
       .args = {"-o", "out.asm", "/proc/self/mem"},
       .status = 1,
       .err = "vantrel-convert: /proc/self/mem: I/O error 30 (Input/output error).\n",
       .files = {{"out.asm", std::nullopt}}},
      {.name = "FailedReadLeavesTheFileItWouldReplace",
       .args = {"-o", "out.asm", "/proc/self/mem"},
       .status = 1,
       .err = "vantrel-convert: /proc/self/mem: I/O error 30 (Input/output error).\n",
       .given = {{.name = "out.asm", .bytes = "an older output\r\n"}}},
      {.name = "RejectedInputLeavesTheFileItWouldReplace",
       .args = {"-a", "skip", "-o", "out.asm", "bad.hex"},
       .status = 1,
       .err = std::string(kBadErr) + "vantrel-convert: out.asm: not written: 1 error in bad.hex.\n",
       .given = {{.name = "out.asm", .bytes = "an older output\r\n"}, kBadHex}},
      // A symbolic link that leads nowhere: its target is made as a new
      // file would be, whatever the umask leaves of its write bits, and a
      // failure leaves no target behind.
      {.name = "DanglingLinkMakesItsTarget",
       .args = {"-o", "link.asm", "a.hex"},
       .err = AddressWarning("a.hex"),
       .files = {{"target.asm", kAOut}, {"link.asm", kAOut}},
       .given = {{.name = "link.asm", .symlinkTo = "target.asm"}}},
      {.name = "DanglingLinkMakesItsTargetWithAUmaskThatTakesEveryWriteBit",
       .args = {"-o", "link.asm", "a.hex"},
       .err = AddressWarning("a.hex"),
       .files = {{"target.asm", kAOut}, {"link.asm", kAOut}},
       .given = {{.name = "link.asm", .symlinkTo = "target.asm"}},
       .umask = 0222},
      {.name = "UmaskThatTakesEveryWriteBitForANewName",
       .args = {"a.hex"},
       .err = AddressWarning("a.hex"),
       .files = {{"a.TXT", kAOut}},
       .umask = 0222},
      {.name = "RejectedInputLeavesNoTargetBehindADanglingLink",
       .args = {"-a", "skip", "-o", "link.asm", "bad.hex"},
       .status = 1,
       .err =
           std::string(kBadErr) + "vantrel-convert: link.asm: not written: 1 error in bad.hex.\n",
       .files = {{"target.asm", std::nullopt}},
       .given = {{.name = "link.asm", .symlinkTo = "target.asm"}, kBadHex}},
      {.name = "FailedReadLeavesNoTargetBehindADanglingLink",
       .args = {"-o", "link.asm", "/proc/self/mem"},
       .status = 1,
       .err = "vantrel-convert: /proc/self/mem: I/O error 30 (Input/output error).\n",
       .files = {{"target.asm", std::nullopt}},
       .given = {{.name = "link.asm", .symlinkTo = "target.asm"}}},
      // What cannot be taken back gets every good line, and the message says
      // how much of it arrived.
      {.name = "RejectedInputOnStandardOutputIsIncomplete",
       .args = {"-a", "skip", "-o", "-", "bad.hex"},
       .status = 1,
       .err = std::string(kBadErr) +
              "vantrel-convert: standard output: incomplete after 15 bytes: 1 error in bad.hex.\n",
       .out = kBOut,
       .given = {kBadHex}},
      {.name = "RejectedInputOnADeviceIsIncomplete",
       .args = {"-a", "skip", "-o", "/dev/null", "bad.hex"},
       .status = 1,
       .err = std::string(kBadErr) +
              "vantrel-convert: /dev/null: incomplete after 15 bytes: 1 error in bad.hex.\n",
       .given = {kBadHex}},
      // Emptied, so that no other name is lost.
      {.name = "FailedReadEmptiesAFileReachedByASymbolicLink",
       .args = {"-o", "link.asm", "/proc/self/mem"},
       .status = 1,
       .err = "vantrel-convert: /proc/self/mem: I/O error 30 (Input/output error).\n",
       .files = {{"target.asm", ""}, {"link.asm", ""}},
       .given = {{.name = "target.asm", .bytes = "an older output\r\n"},
                 {.name = "link.asm", .symlinkTo = "target.asm"}}},
      {.name = "FailedReadEmptiesAFileWithOtherNames",
       .args = {"-o", "out.asm", "/proc/self/mem"},
       .status = 1,
       .err = "vantrel-convert: /proc/self/mem: I/O error 30 (Input/output error).\n",
       .files = {{"out.asm", ""}, {"other.asm", ""}},
       .given = {{.name = "other.asm", .bytes = "an older output\r\n"},
                 {.name = "out.asm", .linkTo = "other.asm"}}},
      // Standard output is never taken back.
      {.name = "FailedReadLeavesStandardOutputAlone",
       .args = {"-o", "-", "/proc/self/mem"},
       .status = 1,
       .err = "vantrel-convert: /proc/self/mem: I/O error 30 (Input/output error).\n",
       .files = {{"log.asm", "; built earlier\r\n"}},
       .stdoutKind = TStdout::Append,
       .stdoutFile = "log.asm",
       .given = {{.name = "log.asm", .bytes = "; built earlier\r\n"}}},

      // Names with control characters, newlines or bytes that are not UTF-8
      // are quoted in every message, as GNU tools quote them; others are not.
      {.name = "NameWithAnEscapeSequenceInAMessage",
       .args = {"ev\033[2J.hex"},
       .status = 1,
       .err = "vantrel-convert: 'ev'$'\\033''[2J.hex': File not found.\n"},
      {.name = "NameWithATabAsAnOutputInAMessage",
       .args = {"t\tb.hex"},
       .status = 1,
       .err = "vantrel-convert: 't'$'\\t''b.TXT': File access denied.\n",
       .given = {{.name = "t\tb.hex", .bytes = kB},
                 {.name = "t\tb.TXT", .bytes = "kept\r\n", .mode = 0444}}},
      {.name = "NameWithANewlineInACheckSummary",
       .args = {"--check", "a\nb.hex"},
       .out = "'a'$'\\n''b.hex': well-formed, 3 records\nData:   08000030 - 08000032\n",
       .given = {{.name = "a\nb.hex", .bytes = kA}}},
      {.name = "NameThatIsNotUtf8InDiagnostics",
       .args = {"--check", "\xff.hex"},
       .err = "''$'\\377''.hex':2:1: warning: missing end-of-file record\n",
       .out = "''$'\\377''.hex': well-formed, 1 record, 1 warning\nData:   0030 - 0032\n",
       .given = {{.name = "\xff.hex", .bytes = ":0300300002337A1E\n"}}},
      {.name = "NameInUtf8WithSpacesAndQuotesStandsAsItIs",
       .args = {"d\xc3\xa4 'x' $y.hex"},
       .status = 1,
       .err = "vantrel-convert: d\xc3\xa4 'x' $y.hex: File not found.\n"},
      {.name = "OptionWithAnEscapeSequenceInAUsageError",
       .args = {"--\033]0;title\a", "a.hex"},
       .status = 2,
       .err = Usage("unknown option '--'$'\\033'']0;title'$'\\a'")},

      // --check: a diagnostic per problem on standard error, the summary on
      // standard output, nothing written.
      {.name = "CheckWellFormed",
       .args = {"--check", "a.hex"},
       .out = "a.hex: well-formed, 3 records\nData:   08000030 - 08000032\n"},
      {.name = "CheckSmallLettersAndEveryLineEnd",
       .args = {"-c", "mixed.hex"},
       .out = "mixed.hex: well-formed, 3 records\nData:   0000 - 0001\n        0030 - 0032\n"},
      {.name = "CheckShapeOfEachLine",
       .args = {"--check", "shape.hex"},
       .status = 1,
       .err = kShapeErr,
       .out = "shape.hex: 6 errors, 1 warning\n"},
      {.name = "CheckFieldsOfWellShapedRecords",
       .args = {"--check", "fields.hex"},
       .status = 1,
       .err = kFieldsErr,
       .out = "fields.hex: 4 errors, 1 warning\nData:   0800002F - 08000032\n"
              "        08000040 - 08000040\n"},
      {.name = "CheckEmptyFile",
       .args = {"--check", "empty.hex"},
       .status = 1,
       .err = "empty.hex:1:1: error: input holds no record\n",
       .out = "empty.hex: 1 error\n"},
      {.name = "CheckStandardInput",
       .args = {"--check", "-"},
       .err = "standard input:2:1: warning: missing end-of-file record\n",
       .out = "standard input: well-formed, 1 record, 1 warning\nData:   0030 - 0032\n",
       .stdinFile = "noend.hex",
       .given = {{.name = "noend.hex", .bytes = ":0300300002337A1E\n"}}},
      {.name = "CheckSeveralInputsOneMissing",
       .args = {"-c", "b.hex", "missing.hex", "shape.hex", "mixed.hex"},
       .status = 1,
       .err = std::string("vantrel-convert: missing.hex: File not found.\n") + kShapeErr,
       .out = "b.hex: well-formed, 2 records\nData:   0000 - 0001\nshape.hex: 6 errors, 1 warning\n"
              "mixed.hex: well-formed, 3 records\nData:   0000 - 0001\n        0030 - 0032\n"},
      {.name = "CheckWithOutputOption",
       .args = {"--check", "-o", "a.asm", "a.hex"},
       .status = 2,
       .err = Usage("--check writes nothing, so --output cannot be used with it")},

      // What a build can trust: a data-mode line whose statements would not
      // assemble is an error, every other finding a warning.
      {.name = "DataModeLineShorterThanItsCountIsAnError",
       .args = {"short.hex"},
       .status = 1,
       .err = "short.hex:1:2: error: count says 5 data bytes, the line holds 2\n"
              "vantrel-convert: short.TXT: not written: 1 error in short.hex.\n",
       .files = {{"short.TXT", std::nullopt}},
       .given = {{.name = "short.hex", .bytes = ":05000000AABBCC\n:00000001FF\n"}}},
      {.name = "DataModeNonDigitAmongTheBytesIsAnError",
       .args = {"-o", "-", "-"},
       .status = 1,
       .err = "standard input:1:11: error: character 'G' is not a hex digit\n"
              "vantrel-convert: standard output: incomplete after 0 bytes: 1 error in standard "
              "input.\n",  // the bad line is not written
       .stdinFile = "digit.hex",
       .given = {{.name = "digit.hex", .bytes = ":020000001G2233\n:00000001FF\n"}}},
      {.name = "DataModeNonDigitInTheChecksumIsAWarning",
       .args = {"-o", "-", "sum.hex"},
       .err = "sum.hex:1:15: warning: character 'Z' is not a hex digit\n",
       .out = " DB 0x12,0x34\r\n",
       .given = {{.name = "sum.hex", .bytes = ":0200000012340Z\n:00000001FF\n"}}},
      {.name = "CommentLinesGiveOneWarning",
       .args = {"-a", "org", "-o", "-", "commented.hex"},
       .err = "commented.hex:1:1: warning: 3 lines before the end-of-file record start with '#' "
              "or ';', from this one on: read as comments\n",
       .out = " ORG 0x0030\r\n DB 0x02,0x33,0x7A\r\n",
       .given = {{.name = "commented.hex",
                  .bytes = "# made by a linker\n; 1 record\n:0300300002337A1E\n#\n"
                           ":00000001FF\n"}}},
      {.name = "DiagnosticsStopAfterTwentyAndSayHowManyMore",
       .args = {"--check", "many.hex"},
       .status = 1,
       .err =
           [] {
             std::string err;
             for (int line = 1; line <= 20; ++line)
               err += "many.hex:" + std::to_string(line) +
                      ":1: error: record does not start with ':'\n";
             return err +
                    "many.hex: 3 more diagnostics not shown (--max-diagnostics=0 shows all)\n";
           }(),
       .out = "many.hex: 23 errors\n",
       .given = {{.name = "many.hex",
                  .bytes =
                      [] {
                        std::string lines;
                        for (int i = 0; i < 22; ++i)
                          lines += "x\n";
                        return lines;
                      }()}}},
      {.name = "MaxDiagnosticsZeroShowsAll",
       .args = {"--max-diagnostics=0", "--check", "many.hex"},
       .status = 1,
       .err =
           [] {
             std::string err;
             for (int line = 1; line <= 22; ++line)
               err += "many.hex:" + std::to_string(line) +
                      ":1: error: record does not start with ':'\n";
             return err + "many.hex:23:1: error: input holds no record\n";
           }(),
       .out = "many.hex: 23 errors\n",
       .given = {{.name = "many.hex",
                  .bytes =
                      [] {
                        std::string lines;
                        for (int i = 0; i < 22; ++i)
                          lines += "x\n";
                        return lines;
                      }()}}},
      {.name = "EmptyStandardInputIsAnErrorOfAPreset",
       .args = {"--assembler=nasm", "-"},
       .status = 1,
       .err = "standard input:1:1: error: input holds no record\n"
              "vantrel-convert: standard output: incomplete after 0 bytes: 1 error in standard "
              "input.\n",
       .stdinFile = "empty.hex"},
      {.name = "EmptyStandardInputIsAWarningOfTheDataMode",
       .args = {"-"},
       .err = "standard input:1:1: warning: input holds no record\n",
       .stdinFile = "empty.hex"},

      // The image outputs.
      {.name = "AssemblerPresetToStandardOutput",
       .args = {"--assembler=z80asm", "--fill=0", "--line-end=lf", "-o", "-", "a.hex"},
       .status = 1,
       .err = "vantrel-convert: standard output: not written: image reaches 0x08000032, above "
              "z80asm's limit of 64 KiB (addresses up to 0xFFFF).\n"},
      {.name = "AssemblerPresetWithFillAndLf",
       .args = {"--assembler=pasmo", "--fill=0x00", "--line-end=lf", "-o", "-", "mixed.hex"},
       .out = "; image 0x00000000 to 0x00000032, 5 bytes and 46 of fill\n\tORG 0x0000\n"
              "\tDB 0x11,0x22\n\tDS 46,0x00\n\tDB 0x02,0x33,0x7A\n"},
      {.name = "CArrayWithBytesPerLine",
       .args = {"--c-array=fw", "--bytes-per-line=2", "-o", "-", "b.hex"},
       .out = "const unsigned char fw[2] = {\r\n    0x11, 0x22,\r\n};\r\n"
              "const unsigned long fw_address = 0x00000000UL;\r\n"
              "const unsigned long fw_size = 2UL;\r\n"},
      {.name = "AssemblerHelpListsThePresets",
       .args = {"--assembler=help"},
       .out = vantrel::cli::AssemblerHelpText()},
      {.name = "UnknownAssembler",
       .args = {"--assembler=masm", "a.hex"},
       .status = 2,
       .err = Usage("unknown assembler 'masm' (use nasm, gas, pasmo, z80asm, sdas, as31, avra, "
                    "gpasm, ca65, 64tass, acme, dasm or xa; --assembler=help lists them)")},
      {.name = "AssemblerWithADirective",
       .args = {"--assembler=nasm", "-d", "DW", "a.hex"},
       .status = 2,
       .err =
           Usage("--assembler writes its own statements, so --directive cannot be used with it")},
      {.name = "FillWithoutAnImageOutput",
       .args = {"--fill=0", "a.hex"},
       .status = 2,
       .err = Usage("--fill shapes the output of --assembler or --c-array only")},
      {.name = "CArrayNameThatIsNoIdentifier",
       .args = {"--c-array=9lives", "a.hex"},
       .status = 2,
       .err = Usage("invalid C array name '9lives' (a C identifier)")},
      {.name = "BytesPerLineOutOfRange",
       .args = {"--assembler=nasm", "--bytes-per-line=256", "a.hex"},
       .status = 2,
       .err = Usage("invalid bytes per line '256' (1 to 255)")},
      {.name = "ImageKindIsNoAddressMode",
       .args = {"-a", "assembler", "a.hex"},
       .status = 2,
       .err = Usage("invalid address mode 'assembler' (use data, skip or org)")},
      {.name = "LineEndUnknown",
       .args = {"--line-end=cr", "a.hex"},
       .status = 2,
       .err = Usage("invalid line end 'cr' (use crlf or lf)")},

      // Usage errors: one line, the hint, exit status 2, nothing written.
      {.name = "NoInput", .args = {}, .status = 2, .err = Usage("missing INPUT")},
      {.name = "OnlyOptions", .args = {"-d", "DB"}, .status = 2, .err = Usage("missing INPUT")},
      {.name = "UnknownLongOption",
       .args = {"--verbose", "a.hex"},
       .status = 2,
       .err = Usage("unknown option '--verbose'")},
      {.name = "UnknownShortOption",
       .args = {"-x", "a.hex"},
       .status = 2,
       .err = Usage("unknown option '-x'")},
      // The message names the option as given, not as its short form.
      {.name = "ValueGivenToAnOptionWithout",
       .args = {"--check=yes", "a.hex"},
       .status = 2,
       .err = Usage("option '--check' takes no value")},
      {.name = "OutputWithoutValue",
       .args = {"a.hex", "-o"},
       .status = 2,
       .err = Usage("option '-o' needs a value")},
      {.name = "FormatWithoutValue",
       .args = {"a.hex", "--format"},
       .status = 2,
       .err = Usage("option '--format' needs a value")},
      {.name = "BadFormat",
       .args = {"-f", "0FF", "a.hex"},
       .status = 2,
       .err = Usage("invalid format '0FF' (use 0xFF or 0FFh)")},
      {.name = "UsageErrorBeforeAnyInputIsRead",
       .args = {"a.hex", "--format=hex", "b.hex"},
       .status = 2,
       .err = Usage("invalid format 'hex' (use 0xFF or 0FFh)")},

      {.name = "Version",
       .args = {"-V"},
       .out = std::string("vantrel-convert ") + VANTREL_VERSION + "\n"},
  };
  return cases;
}

void PrintTo(const TCommandCase& c, std::ostream* os) {
  *os << c.name;
}

// Takes the write lock another run would hold on its output, for as long as
// the object lives.
class TOutputLock {
 public:
  explicit TOutputLock(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fd_ < 0 || ::fcntl(fd_, F_OFD_SETLK, &lock) != 0) {
      ADD_FAILURE() << "cannot lock " << path << ": " << std::strerror(errno);
    }
  }
  ~TOutputLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  TOutputLock(const TOutputLock&) = delete;
  TOutputLock& operator=(const TOutputLock&) = delete;

 private:
  int fd_;
};

std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// The folder of a case: the fixtures and the files the case gives, and what
// each file held before the run.
class TCaseFolder {
 public:
  explicit TCaseFolder(const std::vector<TGiven>& given) : before_(Fixtures()) {
    for (const TGiven& file : given) {
      if (!file.folder && !file.fifo && file.linkTo.empty() && file.symlinkTo.empty()) {
        before_[file.name] = file.bytes;
      }
    }
    for (const auto& [name, bytes] : before_)
      WriteFile(dir_ / name, bytes);
    for (const TGiven& file : given) {
      const std::string path = dir_ / file.name;
      bool made = true;
      if (file.folder || file.fifo) {
        made = (file.folder ? ::mkdir(path.c_str(), 0755) : ::mkfifo(path.c_str(), 0644)) == 0;
        unchecked_.insert(file.name);
      } else if (!file.linkTo.empty() || !file.symlinkTo.empty()) {
        made = file.linkTo.empty() ? ::symlink(file.symlinkTo.c_str(), path.c_str()) == 0
                                   : ::link((dir_ / file.linkTo).c_str(), path.c_str()) == 0;
        // A symbolic link that leads nowhere is the case's to check.
        const std::string& target = file.linkTo.empty() ? file.symlinkTo : file.linkTo;
        if (before_.contains(target)) {
          before_[file.name] = before_.at(target);
        } else {
          unchecked_.insert(file.name);
        }
      } else {
        made = ::chmod(path.c_str(), file.mode) == 0;
        if (file.locked) locks_.push_back(std::make_unique<TOutputLock>(path));
      }
      if (!made) ADD_FAILURE() << "cannot make " << file.name << ": " << std::strerror(errno);
    }
  }

  std::string operator/(std::string_view name) const { return dir_ / name; }
  const std::string& path() const { return dir_.path(); }

  // The files afterwards: those listed hold their bytes or are gone
  // (nullopt), every other one is unchanged, and no other file appeared.
  void ExpectFiles(const std::map<std::string, std::optional<std::string>>& files) const {
    for (const auto& [name, bytes] : files) {
      if (bytes) {
        EXPECT_TRUE(testing::Exists(dir_ / name)) << name;
        if (testing::Exists(dir_ / name)) {
          EXPECT_EQ(ReadFile(dir_ / name), *bytes) << name;
        }
      } else {
        EXPECT_FALSE(testing::Exists(dir_ / name)) << name << " was left";
      }
    }
    for (const auto& [name, bytes] : before_) {
      if (!files.contains(name)) {
        EXPECT_EQ(ReadFile(dir_ / name), bytes) << name << " was changed";
      }
    }
    for (const std::string& name : FilesIn(dir_.path())) {
      EXPECT_TRUE(before_.contains(name) || files.contains(name) || unchecked_.contains(name))
          << name << " was written";
    }
  }

 private:
  TempDir dir_;
  std::map<std::string, std::string> before_;
  std::set<std::string> unchecked_;  // folders and FIFOs
  std::vector<std::unique_ptr<TOutputLock>> locks_;
};

class ConverterCommand : public ::testing::TestWithParam<TCommandCase> {};

#ifdef VANTREL_WINE
// Why a case cannot hold for the Windows program under wine, or nullptr.
const char* WineSkipReason(const TCommandCase& c) {
  switch (c.stdoutKind) {
    case TStdout::Terminal:
      return "a terminal is a Linux device; wine's console is another thing";
    case TStdout::Socket:
      return "standard streams that are one socket are a Linux shape";
    default:
      break;
  }
  if (!c.closed.empty()) {
    return "wine cannot run a program started with a Linux descriptor 0, 1 or 2 closed: its own "
           "server connection takes the number (\"Protocol error: ... partial recvmsg\"), or it "
           "hands the program a handle that fails every write; Windows starts a program without "
           "a standard handle as NULL, which the program sets to NUL";
  }
  if (c.umask) return "a umask is POSIX's; Windows gives a new file no write bits to take";
  for (const TGiven& file : c.given) {
    if (file.fifo) return "a FIFO has no Windows counterpart";
    if (!file.symlinkTo.empty()) return "symbolic links need a privilege on Windows";
    if (file.locked && file.name == c.stdoutFile) {
      return "Wine takes no Linux lock for a standard stream it inherited, so it cannot meet "
             "the test's lock; convert_tests checks the Windows lock of a held output";
    }
  }
  for (const std::string& arg : c.args) {
    if (NameNeedsQuoting(arg)) {
      return "Windows names hold no control characters (code 123), and bytes that are not "
             "UTF-8 cannot reach a program through a UTF-16 command line";
    }
  }
  return nullptr;
}

// Standard error as the Windows program writes it under Wine: the system's
// words are Windows', and Wine reports Linux's EIO as ERROR_NOT_READY (21).
std::string UnderWine(std::string err) {
  const std::pair<std::string_view, std::string_view> words[] = {
      {"I/O error 112 (No space left on device)", "I/O error 112 (Disk full)"},
      {"I/O error 30 (Input/output error)", "I/O error 21 (Not ready)"},
  };
  for (const auto& [posixWords, windowsWords] : words) {
    for (std::size_t at; (at = err.find(posixWords)) != std::string::npos;)
      err.replace(at, posixWords.size(), windowsWords);
  }
  return err;
}
#endif

TEST_P(ConverterCommand, ExitStatusMessagesAndFiles) {
  const TCommandCase& c = GetParam();
#ifdef VANTREL_WINE
  if (const char* reason = WineSkipReason(c)) GTEST_SKIP() << reason;
#endif
  if (c.stdoutKind == TStdout::Terminal) {
    const auto terminal = OpenTerminal();
    if (!terminal) GTEST_SKIP() << "no terminal can be opened here (no /dev/pts)";
    ::close(terminal->master);
    ::close(terminal->slave);
  }
  const TCaseFolder folder(c.given);
  if (HasFailure()) return;

  const TOutcome outcome = RunChild({.args = c.args,
                                     .folder = folder.path(),
                                     .stdinFile = c.stdinFile,
                                     .stdoutKind = c.stdoutKind,
                                     .stdoutFile = c.stdoutFile,
                                     .closed = c.closed,
                                     .umask = c.umask});

#ifdef VANTREL_WINE
  // A closed pipe ends the Windows program quietly with status 1 (main.cpp).
  if (c.signal == SIGPIPE) {
    EXPECT_EQ(outcome.status, 1) << Describe(outcome);
    EXPECT_EQ(outcome.signal, 0) << Describe(outcome);
  } else {
    EXPECT_EQ(outcome.status, c.signal == 0 ? c.status : -1) << Describe(outcome);
    EXPECT_EQ(outcome.signal, c.signal) << Describe(outcome);
  }
  EXPECT_EQ(outcome.err, UnderWine(c.err));
#else
  EXPECT_EQ(outcome.status, c.signal == 0 ? c.status : -1) << Describe(outcome);
  EXPECT_EQ(outcome.signal, c.signal) << Describe(outcome);
  EXPECT_EQ(outcome.err, c.err);
#endif
  EXPECT_EQ(outcome.out, c.out);
  folder.ExpectFiles(c.files);
}

INSTANTIATE_TEST_SUITE_P(CommandLines, ConverterCommand, ::testing::ValuesIn(CommandCases()),
                         [](const auto& test) { return std::string(test.param.name); });

// The help against the option table the program parses with: one line for
// each option of the table, named as it is given (its short form first, its
// value's name after "="), and no other option line; and the parser takes
// each option of the table in its long and its short form, a value where the
// table names one and none where it does not.
TEST(ConverterHelp, ListsEveryOptionOfTheTable) {
  TempDir dir;
  const TOutcome help = RunChild({.args = {"--help"}, .folder = dir.path()});
  EXPECT_EQ(help.status, 0) << Describe(help);
  EXPECT_EQ(help.err, "");
  EXPECT_TRUE(help.out.starts_with("Usage: vantrel-convert [OPTION]... INPUT...\n")) << help.out;
  const TOutcome shortHelp = RunChild({.args = {"-h"}, .folder = dir.path()});
  EXPECT_EQ(shortHelp.status, 0);
  EXPECT_EQ(shortHelp.out, help.out);

  // The names of each option line: "-o, --output=FILE", "    --strict".
  std::multiset<std::string> listed;
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("  -") && !line.starts_with("      --")) continue;
    const std::size_t end = std::min(line.find("  ", line.find("--")), line.size());
    listed.insert(line.substr(2, end - 2));
  }
  const auto usageError = [&dir](const std::vector<std::string>& args) {
    const TOutcome run = RunChild({.args = args, .folder = dir.path()});
    EXPECT_EQ(run.status, 2) << Describe(run);
    const std::string prefix = "vantrel-convert: ";
    const std::size_t end = run.err.find('\n');
    return run.err.starts_with(prefix) && end != std::string::npos
               ? run.err.substr(prefix.size(), end - prefix.size())
               : run.err;
  };
  std::multiset<std::string> expected;
  for (const cli::TOption& option : cli::Options()) {
    const std::string longForm = "--" + std::string(option.longName);
    const std::string shortForm =
        option.shortName != 0 ? std::string{'-', option.shortName} : std::string();
    std::string names = shortForm.empty() ? "    " : shortForm + ", ";
    names += longForm;
    if (!option.valueName.empty()) names += "=" + std::string(option.valueName);
    expected.insert(names);
    SCOPED_TRACE(names);
    // An unknown option after a known one is the first problem met.
    if (option.valueName.empty()) {
      EXPECT_EQ(usageError({longForm + "=1"}), "option '" + longForm + "' takes no value");
      if (!shortForm.empty()) {
        EXPECT_EQ(usageError({shortForm, "--no-such-option"}), "unknown option '--no-such-option'");
      }
    } else {
      EXPECT_EQ(usageError({longForm}), "option '" + longForm + "' needs a value");
      if (!shortForm.empty()) {
        EXPECT_EQ(usageError({shortForm}), "option '" + shortForm + "' needs a value");
      }
    }
  }
  EXPECT_EQ(listed, expected) << help.out;
}

// A HEX file of `records` data records of 16 bytes each, every byte different
// from its neighbours, and the end-of-file record.
std::string SixteenByteRecords(int records) {
  std::string text;
  std::vector<std::uint8_t> data(16);
  for (int r = 0; r < records; ++r) {
    const unsigned address = static_cast<unsigned>(r) * 16;
    for (unsigned i = 0; i < 16; ++i)
      data[i] = static_cast<std::uint8_t>(address + i * 7);
    text += HexRecord(0, address & 0xFFFF, data, {.lineEnd = "\r\n"});
  }
  return text + ":00000001FF\r\n";
}

// The cases where the program meets a signal's condition. A file size limit
// (SIGXFSZ) is an error of the write, with exit status 1 and a message, never
// death by the signal, and the output is not kept. A pipe with no reader on
// standard output (SIGPIPE) ends the program quietly by that signal, as it
// ends cat, unless the program was started with SIGPIPE ignored: then it is
// an error of the write too. A full device for the text that --help and
// --version print is an error.
struct TSignalCase {
  const char* name;
  std::vector<std::string> args{};
  std::string stdinFile{};
  TStdout stdoutKind = TStdout::Capture;
  std::optional<rlim_t> fileSizeLimit{};
  int ignoredSignal = 0;  // ignored when the program starts
  int signal = 0;         // the signal the program must die of; 0: exit status 1
  std::string err{};
  std::string removed{};  // an output that the failed write must not leave behind
};

void PrintTo(const TSignalCase& c, std::ostream* os) {
  *os << c.name;
}

const std::vector<TSignalCase>& SignalCases() {
  static const std::vector<TSignalCase> cases = {
      {.name = "FileSizeLimitWithinTheFirstBlock",
       .args = {"big.hex"},
       .fileSizeLimit = 200,
       .err = "vantrel-convert: big.TXT: I/O error 223 (File too large).\n",
       .removed = "big.TXT"},
      {.name = "FileSizeLimitWithinALaterBlock",
       .args = {"-o", "out.asm", "big.hex"},
       .fileSizeLimit = 1000,
       .err = "vantrel-convert: out.asm: I/O error 223 (File too large).\n",
       .removed = "out.asm"},
      {.name = "FileSizeLimitFromStandardInput",
       .args = {"-", "-o", "out.asm"},
       .stdinFile = "big.hex",
       .fileSizeLimit = 1000,
       .err = "vantrel-convert: out.asm: I/O error 223 (File too large).\n",
       .removed = "out.asm"},
      {.name = "ClosedPipeForTheStatements",
       .args = {"-o", "-", "big.hex"},
       .stdoutKind = TStdout::ClosedPipe,
       .signal = SIGPIPE},
      {.name = "ClosedPipeForTheCheckSummary",
       .args = {"--check", "big.hex"},
       .stdoutKind = TStdout::ClosedPipe,
       .signal = SIGPIPE},
      {.name = "ClosedPipeForHelp",
       .args = {"-h"},
       .stdoutKind = TStdout::ClosedPipe,
       .signal = SIGPIPE},
      {.name = "ClosedPipeWithThePipeSignalIgnored",
       .args = {"-o", "-", "big.hex"},
       .stdoutKind = TStdout::ClosedPipe,
       .ignoredSignal = SIGPIPE,
       .err = "vantrel-convert: standard output: I/O error 232 (Broken pipe).\n"},
      {.name = "ClosedPipeForTheCheckSummaryWithThePipeSignalIgnored",
       .args = {"--check", "big.hex"},
       .stdoutKind = TStdout::ClosedPipe,
       .ignoredSignal = SIGPIPE,
       .err = "vantrel-convert: standard output: I/O error 232 (Broken pipe).\n"},
      {.name = "FullDeviceForHelp",
       .args = {"--help"},
       .stdoutKind = TStdout::Full,
       .err = "vantrel-convert: standard output: I/O error 112 (No space left on device).\n"},
      {.name = "FullDeviceForVersion",
       .args = {"--version"},
       .stdoutKind = TStdout::Full,
       .err = "vantrel-convert: standard output: I/O error 112 (No space left on device).\n"},
  };
  return cases;
}

class ConverterSignal : public ::testing::TestWithParam<TSignalCase> {};

TEST_P(ConverterSignal, EndsTheProgramAsItShould) {
  const TSignalCase& c = GetParam();
#ifdef VANTREL_WINE
  if (c.fileSizeLimit) GTEST_SKIP() << "a file size limit (RLIMIT_FSIZE) is Linux's";
  if (c.ignoredSignal == SIGPIPE) {
    GTEST_SKIP() << "Windows has no SIGPIPE to ignore: a closed pipe always ends the program";
  }
#endif
  TempDir dir;
  WriteFile(dir / "big.hex", SixteenByteRecords(100));
  ASSERT_GT(SixteenByteRecords(100).size(), 8 * TextBufferSize);

  const TOutcome outcome = RunChild({.args = c.args,
                                     .folder = dir.path(),
                                     .stdinFile = c.stdinFile,
                                     .stdoutKind = c.stdoutKind,
                                     .fileSizeLimit = c.fileSizeLimit,
                                     .ignoredSignal = c.ignoredSignal});

#ifdef VANTREL_WINE
  // A closed pipe ends the Windows program quietly with status 1 (main.cpp).
  EXPECT_EQ(outcome.signal, 0) << Describe(outcome);
  EXPECT_EQ(outcome.status, 1) << Describe(outcome);
  EXPECT_EQ(outcome.err, UnderWine(c.err));
#else
  EXPECT_EQ(outcome.signal, c.signal) << Describe(outcome);
  EXPECT_EQ(outcome.status, c.signal == 0 ? 1 : -1) << Describe(outcome);
  EXPECT_EQ(outcome.err, c.err);
#endif
  if (!c.removed.empty()) {
    EXPECT_FALSE(testing::Exists(dir / c.removed)) << c.removed << " was left";
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, ConverterSignal, ::testing::ValuesIn(SignalCases()),
                         [](const auto& test) { return std::string(test.param.name); });

// --check lists a file's address ranges without holding them: 500,000
// one-byte records at every other address, half a million ranges, check and
// list within an address space of 24 MiB (the list alone is 10 MB of text).
TEST(ConverterCheck, ListsManyRangesInLittleMemory) {
#if defined(VANTREL_WINE) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "needs RLIMIT_AS, which Windows lacks and AddressSanitizer's shadow defeats";
#else
  constexpr std::uint32_t kRecords = 500'000;
  TempDir dir;
  std::string text;
  for (std::uint32_t i = 0; i < kRecords; ++i) {
    const std::uint32_t address = 2 * i;
    if (address % 0x10000 == 0) {
      const auto upper = static_cast<std::uint8_t>(address >> 16);
      text += HexRecord(4, 0, {0, upper}) + "\n";
    }
    text +=
        HexRecord(0, static_cast<std::uint16_t>(address), {static_cast<std::uint8_t>(i)}) + "\n";
  }
  text += ":00000001FF\n";
  WriteFile(dir / "many.hex", text);
  testing::TChildSetup setup;
  setup.argv = {VANTREL_CONVERT_EXE, "--check", "many.hex"};
  setup.folder = dir.path();
  setup.limits = {{RLIMIT_AS, 24 * 1024 * 1024}};
  const testing::TChildRun run = testing::RunToEnd(setup);
  ASSERT_TRUE(run.error.empty()) << run.error;
  EXPECT_TRUE(run.exit.Exited(0)) << run.exit.Describe() << ": " << run.err;
  const std::string records = std::to_string(kRecords + (2 * kRecords - 1) / 0x10000 + 1 + 1);
  EXPECT_TRUE(run.out.starts_with("many.hex: well-formed, " + records +
                                  " records\nData:   00000000 - 00000000\n        00000002 - "))
      << run.out.substr(0, 200);
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), kRecords + 1);
  EXPECT_TRUE(run.out.ends_with("        000F423E - 000F423E\n"))
      << run.out.substr(run.out.size() - 60);
#endif
}

// Waits until `done` holds; false when it still does not after a while.
bool WaitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// True while process `pid` sleeps in a system call (a read that waits).
bool Sleeping(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t end = line.rfind(')');  // the name may hold anything
  return end != std::string::npos && line.compare(end, 4, ") S ") == 0;
}

// True when process `pid` has `path` open for writing. (A child that has
// not yet run exec still holds the test's own descriptors.)
bool HasOpenForWriting(pid_t pid, const std::string& path) {
  std::error_code ignored;
  const std::string process = "/proc/" + std::to_string(pid);
  for (const auto& entry : std::filesystem::directory_iterator(process + "/fd", ignored)) {
    if (std::filesystem::read_symlink(entry.path(), ignored) != path) continue;
    std::ifstream info(process + "/fdinfo/" + entry.path().filename().string());
    for (std::string field; info >> field;) {
      unsigned flags = 0;
      if (field == "flags:" && info >> std::oct >> flags) return (flags & O_ACCMODE) == O_WRONLY;
    }
  }
  return false;
}

// A FIFO named by -o that loses its reader is an error of the write, with
// its code, unlike a closed pipe on standard output.
TEST(ConverterClosedFifo, NamedByOutputIsAnErrorOfTheWrite) {
#ifdef VANTREL_WINE
  GTEST_SKIP() << "a FIFO has no Windows counterpart";
#endif
  TempDir dir;
  const std::string fifo = dir / "out.fifo";
  const std::string feed = dir / "feed.hex";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo(feed.c_str(), 0644), 0);
  // A reader for the child to find, and the writer of its standard input.
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  int writer = ::open(feed.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_GE(writer, 0);
  const TOutcome outcome =
      RunChild({.args = {"-o", "out.fifo", "-"},
                .folder = dir.path(),
                .stdinFile = "feed.hex",
                .whileRunning = [&](pid_t pid) {
                  // Once the child writes to the FIFO, nobody reads it.
                  EXPECT_TRUE(WaitUntil([&] { return HasOpenForWriting(pid, fifo); }));
                  ::close(reader);
                  EXPECT_TRUE(WriteAll(writer, kA));
                  ::close(writer);
                }});
  EXPECT_EQ(outcome.signal, 0) << Describe(outcome);
  EXPECT_EQ(outcome.status, 1) << Describe(outcome);
  EXPECT_EQ(outcome.err, AddressWarning("standard input") +
                             "vantrel-convert: out.fifo: I/O error 232 (Broken pipe).\n");
}

// A FIFO named by -o cannot be taken back: with an input that has an error,
// its reader gets every good line, and the message says how much arrived.
TEST(ConverterNamedFifo, RejectedInputIsIncomplete) {
#ifdef VANTREL_WINE
  GTEST_SKIP() << "a FIFO has no Windows counterpart";
#endif
  TempDir dir;
  const std::string fifo = dir / "out.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  WriteFile(dir / kBadHex.name, kBadHex.bytes);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  std::string received;
  const TOutcome outcome = RunChild({.args = {"-a", "skip", "-o", "out.fifo", "bad.hex"},
                                     .folder = dir.path(),
                                     .whileRunning = [&](pid_t) {
                                       // Read to the end once the child has written to the FIFO (a
                                       // reader that no writer has reached yet sees no end).
                                       pollfd ready{reader, POLLIN, 0};
                                       EXPECT_EQ(::poll(&ready, 1, 20000), 1)
                                           << "the child wrote nothing";
                                       ::fcntl(reader, F_SETFL, 0);
                                       received = ReadAll(reader);
                                     }});
  ::close(reader);
  EXPECT_EQ(outcome.status, 1) << Describe(outcome);
  EXPECT_EQ(outcome.err, std::string(kBadErr) +
                             "vantrel-convert: out.fifo: incomplete after 15 bytes: 1 error in "
                             "bad.hex.\n");
  EXPECT_EQ(received, kBOut);
}

// SIGTERM, SIGINT and SIGHUP end the program at once, here while it waits to
// read a FIFO after it made or emptied its output and wrote some blocks to
// it: the output is taken back, and the program dies by the signal, so that
// the shell sees 143, 130 or 129.
//
// What the test feeds the FIFO before the signal: records whose statements
// fill a block of the command line's and part of another, with an extended
// linear address record before every 64 KiB, so that no address is given
// twice and the check finds nothing to report.
std::string FedRecords() {
  std::string text;
  std::vector<std::uint8_t> data(16);
  const unsigned records = CommandLineBufferSize * 3 / 2 / 80;
  for (unsigned r = 0; r < records; ++r) {
    const unsigned address = r * 16;
    if ((address & 0xFFFF) == 0) {
      const auto upper = static_cast<std::uint8_t>(address >> 16);
      text += HexRecord(4, 0, {0, upper}, {.lineEnd = "\r\n"});
    }
    for (unsigned i = 0; i < 16; ++i)
      data[i] = static_cast<std::uint8_t>(address + i * 7);
    text += HexRecord(0, address & 0xFFFF, data, {.lineEnd = "\r\n"});
  }
  return text + ":00000001FF\r\n";
}

// The blocks of the fed records' statements that reach the file before the
// signal, and all of the statements.
std::string FedStatements() {
  TempDir dir;
  WriteFile(dir / "fed.hex", FedRecords());
  ConvertHexFile(TRunFile::Named(dir / "fed.hex"), TRunFile::Named(dir / "fed.TXT"), {});
  return ReadFile(dir / "fed.TXT");
}
std::string FedBlocks() {
  const std::string statements = FedStatements();
  return statements.substr(0, statements.size() / CommandLineBufferSize * CommandLineBufferSize);
}

struct TInterruptCase {
  const char* name;
  int signal;
  std::vector<std::string> args{};
  bool fifoIsStandardInput = false;  // else the FIFO feed.hex is named
  TStdout stdoutKind = TStdout::Capture;
  std::string stdoutFile{};
  int ignoredSignal = 0;  // ignored at the start, so sent first and outlived
  std::vector<TGiven> given{};
  std::map<std::string, std::optional<std::string>> files{};
};

void PrintTo(const TInterruptCase& c, std::ostream* os) {
  *os << c.name;
}

const std::vector<TInterruptCase>& InterruptCases() {
  static const std::vector<TInterruptCase> cases = {
      {.name = "TermRemovesTheOutputItMade",
       .signal = SIGTERM,
       .args = {"feed.hex"},
       .files = {{"feed.TXT", std::nullopt}}},
      {.name = "IntLeavesTheFileItWouldReplace",
       .signal = SIGINT,
       .args = {"-o", "out.asm", "-"},
       .fifoIsStandardInput = true,
       .given = {{.name = "out.asm", .bytes = "an older output\r\n"}}},
      {.name = "TermLeavesNoTargetBehindADanglingLink",
       .signal = SIGTERM,
       .args = {"-o", "link.asm", "feed.hex"},
       .given = {{.name = "link.asm", .symlinkTo = "target.asm"}},
       .files = {{"target.asm", std::nullopt}}},
      {.name = "HupEmptiesAFileReachedByASymbolicLink",
       .signal = SIGHUP,
       .args = {"-o", "link.asm", "feed.hex"},
       .given = {{.name = "target.asm", .bytes = "an older output\r\n"},
                 {.name = "link.asm", .symlinkTo = "target.asm"}},
       .files = {{"target.asm", ""}, {"link.asm", ""}}},
      {.name = "TermEmptiesAFileWithOtherNames",
       .signal = SIGTERM,
       .args = {"-o", "out.asm", "feed.hex"},
       .given = {{.name = "other.asm", .bytes = "an older output\r\n"},
                 {.name = "out.asm", .linkTo = "other.asm"}},
       .files = {{"out.asm", ""}, {"other.asm", ""}}},
      {.name = "TermKeepsTheOutputsOfEarlierInputs",
       .signal = SIGTERM,
       .args = {"-w", "a.hex", "feed.hex"},  // a.hex's warning aside
       .files = {{"a.TXT", kAOut}, {"feed.TXT", std::nullopt}}},
      {.name = "TermLeavesStandardOutputAlone",
       .signal = SIGTERM,
       .args = {"-"},
       .fifoIsStandardInput = true,
       .stdoutKind = TStdout::Append,
       .stdoutFile = "log.asm",
       .given = {{.name = "log.asm", .bytes = "; built earlier\r\n"}},
       .files = {{"log.asm", "; built earlier\r\n" + FedBlocks()}}},
      {.name = "HupIgnoredAtTheStartStaysIgnored",
       .signal = SIGTERM,
       .args = {"feed.hex"},
       .ignoredSignal = SIGHUP,
       .files = {{"feed.TXT", std::nullopt}}},
  };
  return cases;
}

class ConverterInterrupted : public ::testing::TestWithParam<TInterruptCase> {};

TEST_P(ConverterInterrupted, TakesBackItsOutputAndDiesByTheSignal) {
#ifdef VANTREL_WINE
  GTEST_SKIP() << "POSIX signals do not end the Windows program, console control events "
                  "(Ctrl+C) do; convert_tests checks what their handler leaves of an output";
#endif
  const TInterruptCase& c = GetParam();
  std::vector<TGiven> given = c.given;
  given.push_back({.name = "feed.hex", .fifo = true});
  const TCaseFolder folder(given);
  if (HasFailure()) return;
  // The test holds the FIFO open for writing and feeds it records: the child
  // reads them, writes blocks of statements, and then waits for more.
  // The pipe is made large enough to hold them all.
  const int writer = ::open((folder / "feed.hex").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_GE(::fcntl(writer, F_SETPIPE_SZ, static_cast<int>(2 * CommandLineBufferSize)),
            static_cast<int>(FedRecords().size()))
      << std::strerror(errno);
  ASSERT_TRUE(WriteAll(writer, FedRecords()));
  ASSERT_GE(FedBlocks().size(), CommandLineBufferSize);
  ASSERT_LT(FedBlocks().size(), FedStatements().size());

  const TOutcome outcome =
      RunChild({.args = c.args,
                .folder = folder.path(),
                .stdinFile = c.fifoIsStandardInput ? "feed.hex" : "",
                .stdoutKind = c.stdoutKind,
                .stdoutFile = c.stdoutFile,
                .ignoredSignal = c.ignoredSignal,
                .whileRunning = [&](pid_t pid) {
                  EXPECT_TRUE(WaitUntil([&] {
                    int unread = -1;
                    return ::ioctl(writer, FIONREAD, &unread) == 0 && unread == 0 && Sleeping(pid);
                  })) << "the child did not come to wait for the FIFO";
                  if (c.ignoredSignal != 0) {
                    ::kill(pid, c.ignoredSignal);
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << "an ignored signal ended it";
                  }
                  ::kill(pid, c.signal);
                }});
  ::close(writer);

  EXPECT_EQ(outcome.signal, c.signal) << Describe(outcome);
  EXPECT_EQ(outcome.err, "");
  folder.ExpectFiles(c.files);
}

INSTANTIATE_TEST_SUITE_P(Signals, ConverterInterrupted, ::testing::ValuesIn(InterruptCases()),
                         [](const auto& test) { return std::string(test.param.name); });

// The window converts with ConvertHexFile on the paths; the command must
// write the very same bytes, to a named output, to the suggested name and to
// standard output, for either format and any directive.
TEST(ConverterOutput, SameBytesAsTheLibraryRun) {
  std::string prog = ":020000040800F2\r\n";  // an address record: converted like data
  prog += ":100000003E01D380C30001AA550FF0123456789AEE\n";
  prog += SixteenByteRecords(2).substr(0, 2 * 45);  // two 16-byte records, CR LF
  prog += ":0300300002337a1e\r";                    // small letters, CR alone
  prog += "a line of no record\r\n";
  prog += ":00000000\r\n";  // count 0: no line
  // 32 bytes: two lines of 16 with DB. 255 bytes: the longest record.
  for (const unsigned count : {32u, 255u}) {
    std::vector<std::uint8_t> data(count);
    for (unsigned i = 0; i < count; ++i)
      data[i] = static_cast<std::uint8_t>(i * 37 + 11);
    prog += HexRecord(0, 0x0100, data, {.lineEnd = "\n"});
  }
  prog += ":00000001FF\r\n";

  const struct {
    std::vector<std::string> options;
    std::string directive;
    TDataFormat format;
  } settings[] = {
      {{}, "DB", dfPrefixHex},
      {{"-f", "0FFh"}, "DB", dfSuffixHex},
      {{"--format=0ffh", "--directive=.byte"}, ".byte", dfSuffixHex},
      {{"-d", ""}, "", dfPrefixHex},
      {{"-d", " d b "}, " d b ", dfPrefixHex},
      {{"-f", "0XFF", "-d", std::string(97, 'D')}, std::string(97, 'D'), dfPrefixHex},
  };
  for (const auto& s : settings) {
    SCOPED_TRACE("directive '" + s.directive + "', format " + std::to_string(s.format));
    TempDir dir;
    WriteFile(dir / "prog.hex", prog);
    ConvertHexFile(TRunFile::Named(dir / "prog.hex"), TRunFile::Named(dir / "library.asm"),
                   {.directiveText = s.directive, .format = s.format});
    const std::string expected = ReadFile(dir / "library.asm");
    ASSERT_GT(expected.size(), 255u * 4);

    // What the check finds in prog.hex is reported, as warnings only: the
    // output is the library's all the same.
    const auto warnings = [](const std::string& name) {
      return name +
             ":3:10: warning: data at 0x8000000 differs from line 2 (0x00 here, 0x3E there)\n" +
             name + ":6:1: warning: record does not start with ':'\n" + name +
             ":7:10: warning: record is too short: 9 characters, the shortest has 11\n" + name +
             ":9:10: warning: data at 0x8000100 repeats line 8\n" + AddressWarning(name);
    };
    const auto run = [&](std::vector<std::string> operands, std::string stdinFile) {
      std::vector<std::string> args = s.options;
      args.insert(args.end(), operands.begin(), operands.end());
      const TOutcome outcome =
          RunChild({.args = args, .folder = dir.path(), .stdinFile = stdinFile});
      EXPECT_EQ(outcome.status, 0) << Describe(outcome);
      EXPECT_EQ(outcome.err, warnings(stdinFile.empty() ? "prog.hex" : "standard input"));
      return outcome.out;
    };
    EXPECT_EQ(run({"-o", "named.asm", "prog.hex"}, ""), "");
    EXPECT_EQ(ReadFile(dir / "named.asm"), expected);
    EXPECT_EQ(run({"prog.hex"}, ""), "");
    EXPECT_EQ(ReadFile(dir / "prog.TXT"), expected);
    EXPECT_EQ(run({"-"}, "prog.hex"), expected);
  }
}

// The command lines that README.md's "Command line" section and the manual
// page show, each with the output shown under it. The commands of one block
// run in order in one folder that holds samples/demo.hex and small inputs of
// our own under the other names the examples use.
struct TShownCommand {
  std::string command;
  std::string shown;  // the lines shown under it, each with its "\n"
};
struct TShownBlock {
  std::string where;
  std::vector<TShownCommand> commands;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// Adds `line` to `block`: a command when it starts with "$ ", else a line
// shown under the last command.
void AddShownLine(TShownBlock& block, const std::string& line) {
  if (line.starts_with("$ ")) {
    block.commands.push_back({line.substr(2), ""});
  } else if (!block.commands.empty()) {
    block.commands.back().shown += line + "\n";
  }
}

std::vector<TShownBlock> ReadmeBlocks(const std::string& readme) {
  std::vector<TShownBlock> blocks;
  bool inSection = false;
  std::optional<TShownBlock> block;
  int number = 0;
  for (const std::string& line : Lines(readme)) {
    if (line.starts_with("## ")) inSection = line == "## Command line";
    if (!inSection) continue;
    if (line.starts_with("```")) {
      if (block) {
        if (!block->commands.empty()) blocks.push_back(*block);
        block.reset();
      } else {
        block = TShownBlock{"README.md, block " + std::to_string(++number), {}};
      }
    } else if (block) {
      AddShownLine(*block, line);
    }
  }
  return blocks;
}

// The text of a line of roff as it reads on the page, for the escapes that
// command lines use.
std::string Unroff(const std::string& line) {
  std::string text;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\' || i + 1 == line.size()) {
      text += line[i];
    } else if (line[i + 1] == '-' || line[i + 1] == 'e') {
      text += line[i + 1] == '-' ? '-' : '\\';
      ++i;
    } else if (line[i + 1] == '&') {
      ++i;
    } else if (line.compare(i, 4, "\\(dq") == 0) {
      text += '"';
      i += 3;
    } else {
      text += line[i];
    }
  }
  return text;
}

std::vector<TShownBlock> ManPageBlocks(const std::string& page) {
  std::vector<TShownBlock> blocks;
  std::optional<TShownBlock> block;
  int lineNumber = 0;
  for (const std::string& line : Lines(page)) {
    ++lineNumber;
    if (line == ".nf") {
      block = TShownBlock{"vantrel-convert.1.in, line " + std::to_string(lineNumber), {}};
    } else if (line == ".fi") {
      if (block && !block->commands.empty()) blocks.push_back(*block);
      block.reset();
    } else if (block) {
      AddShownLine(*block, Unroff(line));
    }
  }
  return blocks;
}

// The .TXT files that a "# writes ..." style comment on a command names.
std::vector<std::string> OutputsNamedInComment(const std::string& command) {
  std::vector<std::string> names;
  const std::size_t hash = command.find(" #");
  if (hash == std::string::npos) return names;
  std::istringstream words(command.substr(hash + 2));
  for (std::string word; words >> word;) {
    while (!word.empty() && (word.back() == ',' || word.back() == '.'))
      word.pop_back();
    if (word.ends_with(".TXT")) names.push_back(word);
  }
  return names;
}

void RunShownBlock(const TShownBlock& block) {
  SCOPED_TRACE(block.where);
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "samples").c_str(), 0755), 0);
  WriteFile(dir / "samples/demo.hex", ReadFile(VANTREL_SOURCE_DIR "/samples/demo.hex"));
  for (const char* name : {"prog.hex", "boot.hex", "firmware.hex"})
    WriteFile(dir / name, kA);
  for (const char* name : {"app.hex", "a.hex", "b.hex", "c.hex"})
    WriteFile(dir / name, kB);
  const std::string exeFolder = std::filesystem::path(VANTREL_CONVERT_EXE).parent_path().string();
  for (const TShownCommand& shown : block.commands) {
    SCOPED_TRACE("$ " + shown.command);
    // Messages that the page shows are those of a failure.
    const bool fails = shown.shown.starts_with("vantrel-convert: ") ||
                       shown.shown.find("\nvantrel-convert: ") != std::string::npos ||
                       shown.shown.find(": error: ") != std::string::npos;
    const TOutcome outcome =
        RunChild({.args = {"-c", "PATH='" + exeFolder + "':\"$PATH\"; exec 2>&1; " + shown.command},
                  .program = "/bin/sh",
                  .folder = dir.path()});
    EXPECT_EQ(outcome.status, fails ? 1 : 0) << Describe(outcome);
    // A terminal shows the statements' CR LF as the page's line ends.
    std::string seen = outcome.out;
    for (std::size_t at; (at = seen.find("\r\n")) != std::string::npos;)
      seen.erase(at, 1);
    EXPECT_EQ(seen, shown.shown);
    for (const std::string& name : OutputsNamedInComment(shown.command))
      EXPECT_TRUE(testing::Exists(dir / name)) << name << " was not written";
  }
}

TEST(ConverterDocs, ReadmeCommandLinesWorkAsShown) {
#ifdef VANTREL_WINE
  GTEST_SKIP() << "the examples are POSIX shell command lines that find vantrel-convert on PATH";
#endif
  const auto blocks = ReadmeBlocks(ReadFile(VANTREL_SOURCE_DIR "/README.md"));
  ASSERT_FALSE(blocks.empty()) << "no command in README.md's \"Command line\" section";
  for (const TShownBlock& block : blocks)
    RunShownBlock(block);
}

TEST(ConverterDocs, ManPageCommandLinesWorkAsShown) {
#ifdef VANTREL_WINE
  GTEST_SKIP() << "the examples are POSIX shell command lines that find vantrel-convert on PATH";
#endif
  const auto blocks = ManPageBlocks(ReadFile(VANTREL_SOURCE_DIR "/packaging/vantrel-convert.1.in"));
  ASSERT_FALSE(blocks.empty()) << "no command in vantrel-convert.1.in";
  for (const TShownBlock& block : blocks)
    RunShownBlock(block);
}

// The manual page's example record, and the line it gives in each format.
TEST(ConverterDocs, ManPageRecordGivesTheLinesShown) {
  const std::vector<std::string> lines =
      Lines(ReadFile(VANTREL_SOURCE_DIR "/packaging/vantrel-convert.1.in"));
  std::string record;
  std::vector<std::string> shownLines;  // the lines of the .nf blocks after it
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (record.empty()) {
      if (lines[i].starts_with(".B :")) record = lines[i].substr(3);
    } else if (lines[i] == ".nf" && i + 2 < lines.size() && lines[i + 2] == ".fi" &&
               !lines[i + 1].starts_with("$ ")) {
      shownLines.push_back(Unroff(lines[i + 1]));
    }
  }
  ASSERT_FALSE(record.empty()) << "no example record";
  ASSERT_GE(shownLines.size(), 2u) << "no lines shown for " << record;
  TempDir dir;
  WriteFile(dir / "record.hex", record + "\r\n");
  EXPECT_EQ(RunChild({.args = {"-o", "-", "record.hex"}, .folder = dir.path()}).out,
            shownLines[0] + "\r\n");
  EXPECT_EQ(RunChild({.args = {"-f", "0FFh", "-o", "-", "record.hex"}, .folder = dir.path()}).out,
            shownLines[1] + "\r\n");
}

}  // namespace
}  // namespace vantrel
