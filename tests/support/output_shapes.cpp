// SPDX-License-Identifier: MIT
#include "tests/support/output_shapes.h"

#include <unistd.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace vantrel::testing {

// Sets up the forms an output path can have before a run and recognises, among recorded calls, the
// one that makes the output. MakeOutputShape clears both paths first, so kNew is simply what is
// left. MakesOutput relies on IsTemporaryOf to spot the temporary file.
int MakeOutputShape(TOutputShape shape, const std::string& output, const std::string& target,
                    std::string_view older) {
  ::unlink(output.c_str());
  ::unlink(target.c_str());
  if (shape == TOutputShape::kExisting) WriteFile(output, older);
  if (shape == TOutputShape::kSymbolicLink || shape == TOutputShape::kHardLink) {
    // The target has to exist before a hard link to it can be made.
    WriteFile(target, older);
    return shape == TOutputShape::kSymbolicLink ? ::symlink(target.c_str(), output.c_str())
                                                : ::link(target.c_str(), output.c_str());
  }
  return 0;
}

bool MakesOutput(TOutputShape shape, const TCallRecord& call, const std::string& output) {
  // A new or plain existing output is marked by the successful open of its temporary file, a
  // linked one by an ftruncate.
  return shape == TOutputShape::kNew || shape == TOutputShape::kExisting
             ? call.kind == TCallKind::Open && IsTemporaryOf(call.path, output) && call.result >= 0
             : call.kind == TCallKind::Ftruncate;
}

// ".NAME.XXXXXXXXXXXX.tmp" in the folder of NAME.
bool IsTemporaryOf(std::string_view path, const std::string& output) {
  // For "out/a.hex" the start is "out/.a.hex.", 11 characters, so a match has 11 + 12 + 4 = 27.
  // The 12 in the middle may be anything.
  const std::size_t slash = output.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : output.substr(0, slash + 1);
  const std::string name = output.substr(folder.size());
  const std::string start = folder + "." + name + ".";
  return path.size() == start.size() + 12 + 4 && path.starts_with(start) && path.ends_with(".tmp");
}

std::vector<std::string> TemporaryNamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // Looser than IsTemporaryOf, so leftovers of any output are found. The order is that of the
    // directory, not sorted.
    if (name.starts_with(".") && name.ends_with(".tmp")) names.push_back(name);
  }
  return names;
}

}  // namespace vantrel::testing
