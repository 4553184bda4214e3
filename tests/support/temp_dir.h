// SPDX-License-Identifier: MIT
// A temporary folder for one test, removed with everything in it at the end,
// and byte-exact helpers to write and read the files in it.
#ifndef VANTREL_TESTS_SUPPORT_TEMP_DIR_H_
#define VANTREL_TESTS_SUPPORT_TEMP_DIR_H_

#include <string>
#include <string_view>

namespace vantrel::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The path of `name` inside the folder.
  std::string operator/(std::string_view name) const;

 private:
  std::string path_;
};

void WriteFile(const std::string& path, std::string_view bytes);
// The file's bytes; fails the calling test when it cannot be read.
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);

// The number of file descriptors this process holds open (on Windows, of
// handles of every kind).
int OpenDescriptorCount();

}  // namespace vantrel::testing

#endif  // VANTREL_TESTS_SUPPORT_TEMP_DIR_H_
