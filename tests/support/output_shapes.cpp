// SPDX-License-Identifier: MIT
#include "tests/support/output_shapes.h"

#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace vantrel::testing {

int MakeOutputShape(TOutputShape shape, const std::string& output, const std::string& target,
                    std::string_view older) {
  ::unlink(output.c_str());
  ::unlink(target.c_str());
  if (shape == TOutputShape::kExisting) WriteFile(output, older);
  if (shape == TOutputShape::kSymbolicLink || shape == TOutputShape::kHardLink) {
    WriteFile(target, older);
    return shape == TOutputShape::kSymbolicLink ? ::symlink(target.c_str(), output.c_str())
                                                : ::link(target.c_str(), output.c_str());
  }
  return 0;
}

bool MakesOutput(TOutputShape shape, const TCallRecord& call, const std::string& output) {
  return shape == TOutputShape::kNew
             ? call.kind == TCallKind::Open && call.path == output && call.result >= 0
             : call.kind == TCallKind::Ftruncate;
}

}  // namespace vantrel::testing
