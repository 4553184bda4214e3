// SPDX-License-Identifier: MIT
// The few POSIX calls the core's tests make that Windows spells otherwise, so
// that one test serves both builds: link, symlink and a mkdir with a mode on
// Windows (by the C++ library and CreateDirectoryW), and the name of the null
// device. On Windows, LockAsARun takes the lock a run holds on its output
// (system_calls.h) through a handle of its own, or returns
// INVALID_HANDLE_VALUE when another handle holds it. Tests that need more of
// POSIX are skipped on Windows, each with its reason.
#ifndef VANTREL_TESTS_SUPPORT_PLATFORM_H_
#define VANTREL_TESTS_SUPPORT_PLATFORM_H_

#include <sys/stat.h>

#ifdef _WIN32
#include <direct.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "convert/io/system_calls.h"

inline int link(const char* existing, const char* name) {
  std::error_code error;
  std::filesystem::create_hard_link(existing, name, error);
  return error ? -1 : 0;
}
inline int symlink(const char* target, const char* name) {
  std::error_code error;
  std::filesystem::create_symlink(target, name, error);
  return error ? -1 : 0;
}
inline int mkdir(const char* path, int) {
  return ::_mkdir(path);
}
#endif

namespace vantrel::testing {

#ifdef _WIN32
inline constexpr const char* kNullDevice = "NUL";

inline HANDLE LockAsARun(const std::string& path) {
  const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return file;
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(kWindowsLockOffset);
  at.OffsetHigh = static_cast<DWORD>(kWindowsLockOffset >> 32);
  if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    return file;
  }
  ::CloseHandle(file);
  return INVALID_HANDLE_VALUE;
}
#else
inline constexpr const char* kNullDevice = "/dev/null";
#endif

}  // namespace vantrel::testing

#endif  // VANTREL_TESTS_SUPPORT_PLATFORM_H_
