// SPDX-License-Identifier: MIT
// The shapes an output name can have when a run starts, for tests of what a
// failed or interrupted run leaves behind: no file yet, an existing file, a
// symbolic link to another file, or one name of a file with two names.
//
// MakeOutputShape removes `output` and `target` and makes the shape anew, the
// older contents in the existing file or in `target` behind the link; it
// returns 0, or -1 with errno set where the link could not be made.
// MakesOutput tells whether a recorded call is the one by which a run that
// writes as the command line does (OutputTextFile::Replace) makes its new
// file (a new name or an existing file: the exclusive open of a temporary
// name that succeeds) or empties its output in place (a link: the
// ftruncate). IsTemporaryOf tells whether a path is one of the temporary
// names that Replace makes for `output`, and TemporaryNamesIn lists those
// left in a folder.
#ifndef VANTREL_TESTS_SUPPORT_OUTPUT_SHAPES_H_
#define VANTREL_TESTS_SUPPORT_OUTPUT_SHAPES_H_

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/fault_injection.h"

namespace vantrel::testing {

enum class TOutputShape { kNew, kExisting, kSymbolicLink, kHardLink };

struct TOutputShapeCase {
  const char* name;
  TOutputShape shape;
};

// Every shape, each with its name for a trace.
inline constexpr TOutputShapeCase kOutputShapes[] = {
    {"a new file", TOutputShape::kNew},
    {"an existing file", TOutputShape::kExisting},
    {"a symbolic link", TOutputShape::kSymbolicLink},
    {"another hard link", TOutputShape::kHardLink}};

int MakeOutputShape(TOutputShape shape, const std::string& output, const std::string& target,
                    std::string_view older);

bool MakesOutput(TOutputShape shape, const TCallRecord& call, const std::string& output);

bool IsTemporaryOf(std::string_view path, const std::string& output);

std::vector<std::string> TemporaryNamesIn(const std::string& folder);

}  // namespace vantrel::testing

#endif  // VANTREL_TESTS_SUPPORT_OUTPUT_SHAPES_H_
