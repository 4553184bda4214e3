// SPDX-License-Identifier: MIT
#include "tests/support/temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vantrel::testing {

// Gives a test a folder of its own and plain byte-for-byte access to the files in it. The
// constructor creates the folder under the system's temporary place and keeps its path in path_;
// operator/ builds names below it for WriteFile, ReadFile and Exists, and the destructor removes
// the tree. Reading and writing throw when they fail, while the clean-up passes an error code and
// goes on.
TempDir::TempDir() {
#ifdef _WIN32
  // No mkdtemp: a name from the process id and a counter, made exclusively.
  static unsigned made = 0;
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (;;) {
    const std::string name =
        "vantrel-test-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++made);
    // False means that the folder was already there, perhaps left by an earlier process with the
    // same id; the next counter value is then tried.
    if (std::filesystem::create_directory(base / name)) {
      path_ = (base / name).generic_string();
      return;
    }
  }
#else
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/vantrel-test-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
#endif
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Files made read-only by a test must not block the clean-up.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // The iterator enters a folder only at the next increment, so a locked folder gets its
    // permissions back before it is opened.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::operator/(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Exists(const std::string& path) {
#ifdef _WIN32
  std::error_code ignored;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
#else
  struct stat status;
  // lstat does not follow a link, so a link whose target is gone still exists.
  return ::lstat(path.c_str(), &status) == 0;
#endif
}

int OpenDescriptorCount() {
#ifdef _WIN32
  DWORD handles = 0;  // every handle the process holds, files and others
  ::GetProcessHandleCount(::GetCurrentProcess(), &handles);
  return static_cast<int>(handles);
#else
  int count = 0;
  // The descriptor that reads this listing is counted too, so compare two results rather than
  // trust one.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
#endif
}

}  // namespace vantrel::testing
