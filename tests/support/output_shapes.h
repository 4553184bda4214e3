// SPDX-License-Identifier: MIT
// The shapes an output name can have when a run starts, for tests of what a
// failed or interrupted run leaves behind: no file yet, an existing file, a
// symbolic link to another file, or one name of a file with two names.
//
// MakeOutputShape removes `output` and `target` and makes the shape anew, the
// older contents in the existing file or in `target` behind the link; it
// returns 0, or -1 with errno set where the link could not be made.
// MakesOutput tells whether a recorded call is the one by which a run makes
// (a new file: the open that succeeds) or empties (any other: the ftruncate)
// its output.
#ifndef VANTREL_TESTS_SUPPORT_OUTPUT_SHAPES_H_
#define VANTREL_TESTS_SUPPORT_OUTPUT_SHAPES_H_

#include <string>
#include <string_view>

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

}  // namespace vantrel::testing

#endif  // VANTREL_TESTS_SUPPORT_OUTPUT_SHAPES_H_
