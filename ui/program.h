// SPDX-License-Identifier: MIT
// The window program, vantrel: what its main() does.
#ifndef VANTREL_UI_PROGRAM_H_
#define VANTREL_UI_PROGRAM_H_

#include "app/entry.h"

namespace vantrel {

// First ignores SIGPIPE and SIGXFSZ (convert/io/write_signals.h), so that a
// write to a pipe whose reader has gone, or past the file-size limit, is
// shown in the error box like any other failed write, instead of ending the
// process. Then runs the shell's start-up sequence (app/entry.h) with the chip
// picture as the program's icon and the main window Form1 as the main form,
// and returns the exit code. Called with one argument, FILE, the window's
// open dialog proposes FILE at the first click, as if it had been chosen
// there before, with FILE's own bytes as the path (ui/file_names.h:
// ArgumentPath); this is how a desktop's "Open With" passes a file.
// `started`, when given, runs once Form1 exists, before the message loop:
// tests drive the window from there.
int RunWindowProgram(int argc, char** argv, const TCreateForms& started = {});

// vantrel's main(): reads the command line `vantrel [OPTION]... [FILE]` as the
// file system's bytes before Qt starts, so that it needs no display and FILE
// reaches RunWindowProgram as main() got it, UTF-8 or not. -h/--help and
// -V/--version print to standard output and return 0 (1 when standard output
// cannot take the text, with one line on standard error). An unknown option,
// an option given a value, or a second FILE is a usage error: one line saying
// what is wrong, the option quoted as convert/name_quoting.h's QuotedArgument
// shows it, and a hint to use --help on standard error, and 2. "--" ends the
// options. Otherwise it returns RunWindowProgram's result for FILE, or for no
// file, with `started` passed on.
int WindowProgramMain(int argc, char** argv, const TCreateForms& started = {});

}  // namespace vantrel

#endif  // VANTREL_UI_PROGRAM_H_
