// SPDX-License-Identifier: MIT
// What vantrel-convert does with a command line that Parse accepted, and the
// messages it gives.
//
// ConvertAll(args) converts each INPUT to SuggestOutputName(INPUT), or to
// args.output, with one TConversionSeries, so no output replaces another INPUT
// or an earlier output, standard output included; "-" is standard input, whose
// output is standard output unless -o says otherwise. Each output reaches its
// name only when its conversion succeeds, and the ending signals take back one
// in progress (cli/signals.h). CheckAll(args) checks each INPUT instead and
// prints its summary on standard output. Both go on with the next INPUT after
// a failure, give each diagnostic of an INPUT on standard error (warnings only
// when args.conversion.warnings; every one an error with --strict), report each failure
// as "vantrel-convert: FILE: MESSAGE." on standard error, and return true when
// every INPUT was converted, or is well-formed. Reads and writes go in blocks
// of CommandLineBufferSize. Names in messages are quoted as QuotedName tells.
//
// ReportStandardOutputFailure(err) says that standard output could not take a
// text, as "vantrel-convert: standard output: I/O error N (WORDS)."; a closed
// pipe ends the program instead (OnStandardOutputError).
#ifndef VANTREL_CLI_RUNS_H_
#define VANTREL_CLI_RUNS_H_

#include "cli/arguments.h"

namespace vantrel::cli {

bool ConvertAll(const TArguments& args);
bool CheckAll(const TArguments& args);
void ReportStandardOutputFailure(int err);

}  // namespace vantrel::cli

#endif  // VANTREL_CLI_RUNS_H_
