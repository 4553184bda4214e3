// SPDX-License-Identifier: MIT
#include "convert/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "convert/errors.h"
#include "convert/record_layout.h"

namespace vantrel {
namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kEndOfFileChar = 26;  // Ctrl-Z ends the input
constexpr std::string_view kLineEnd = "\r\n";

constexpr int kInputFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY;
constexpr int kOutputFlags = O_WRONLY | O_CLOEXEC | O_NOCTTY;  // never O_TRUNC: see Create
constexpr mode_t kOutputMode = 0666;                           // narrowed by the umask
constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;

// A path is handed to the system as a C string; a NUL inside it would
// silently name another file.
void RequireNoNul(const std::string& path, TFileSide side) {
  if (path.find('\0') != std::string::npos) throw EInOutError(ecInvalidName, side);
}

// The folder that holds `path`, for telling a missing file from a missing folder.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

TFileIdentity IdentityOf(const TFileStatus& status) noexcept {
  return {status.st_dev, status.st_ino};
}

// What changes when a file is written: its size, modification and change times.
std::array<std::int64_t, 5> StampOf(const TFileStatus& status) noexcept {
#ifdef _WIN32
  return {status.st_size, status.st_mtime, 0, status.st_ctime, 0};
#else
  return {status.st_size, status.st_mtim.tv_sec, status.st_mtim.tv_nsec, status.st_ctim.tv_sec,
          status.st_ctim.tv_nsec};
#endif
}

bool IsHexDigit(char c) noexcept {
  return HexDigit(static_cast<unsigned char>(c)) >= 0;
}

// Makes a system call again for as long as a signal interrupts it; returns
// its result, with errno set when that is a failure (-1). Not for close: Linux
// releases the descriptor even when close is interrupted.
template <typename Call>
auto RetryOnEintr(Call call) {
  decltype(call()) result;
  while ((result = call()) < 0 && errno == EINTR) {
  }
  return result;
}

}  // namespace

// ---- InputTextFile ----

InputTextFile::~InputTextFile() {
  if (fd_ >= 0 && owned_) calls_.Close(fd_);
}

void InputTextFile::Open(const std::string& path) {
  RequireNoNul(path, TFileSide::Input);
  const int fd = RetryOnEintr([&] { return calls_.Open(path.c_str(), kInputFlags, 0); });
  if (fd < 0) {
    const int err = errno;
    int code = IoErrorCode(err, TFileOperation::OpenInput);
    if (err == ENOENT) {
      TFileStatus folder;
      const std::string folderPath = FolderOf(path);
      if (RetryOnEintr([&] { return calls_.Stat(folderPath.c_str(), &folder); }) != 0 ||
          !S_ISDIR(folder.st_mode)) {
        code = ecPathNotFound;
      }
    }
    throw EInOutError(code, TFileSide::Input, err);
  }
  fd_ = fd;
  owned_ = true;
  start_ = 0;
  TakeIdentity();
}

void InputTextFile::Attach(int fd) {
  fd_ = fd;
  owned_ = false;
  TakeIdentity();
}

void InputTextFile::TakeIdentity() {
  TFileStatus status;
  if (RetryOnEintr([&] { return calls_.Fstat(fd_, &status); }) != 0) Fail(errno);
  if (S_ISDIR(status.st_mode)) Fail(EISDIR);
  identity_ = IdentityOf(status);
  regular_ = S_ISREG(status.st_mode);
  stamp_ = StampOf(status);
}

bool InputTextFile::Fill() {
  if (physicalEnd_) return false;
  const ssize_t n = RetryOnEintr([&] { return calls_.Read(fd_, buffer_.data(), buffer_.size()); });
  if (n < 0) Fail(errno);
  if (n == 0) {
    physicalEnd_ = true;
    return false;
  }
  consumed_ += end_;
  pos_ = 0;
  end_ = static_cast<std::size_t>(n);
  return true;
}

std::size_t InputTextFile::ReadAt(std::uint64_t offset, char* into, std::size_t size) {
  if (start_ < 0) {
    // An attached descriptor: where it stood when reading began.
    const std::int64_t now = RetryOnEintr([&] { return calls_.Lseek(fd_, 0, SEEK_CUR); });
    if (now < 0) Fail(errno);
    start_ = now - static_cast<std::int64_t>(consumed_ + end_);
  }
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = RetryOnEintr([&] {
      return calls_.Pread(fd_, into + done, size - done,
                          start_ + static_cast<std::int64_t>(offset + done));
    });
    if (n < 0) Fail(errno);
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

bool InputTextFile::Unchanged() {
  TFileStatus status;
  if (RetryOnEintr([&] { return calls_.Fstat(fd_, &status); }) != 0) Fail(errno);
  return StampOf(status) == stamp_;
}

bool InputTextFile::AtEnd() {
  if (pos_ == end_ && !Fill()) return true;
  return buffer_[pos_] == kEndOfFileChar;
}

bool InputTextFile::AtByte26() {
  return AtEnd() && pos_ < end_;
}

std::size_t InputTextFile::CountLinesAfterByte26() {
  if (!AtByte26()) return 0;
  ++pos_;  // the byte 26 itself
  std::size_t lines = 0;
  bool ownLine = true;   // still on the byte 26's line
  bool holds = false;    // the current line holds a character that counts
  bool afterCr = false;  // an LF straight after it ends no line
  for (;;) {
    if (pos_ == end_ && !Fill()) break;
    const char c = buffer_[pos_++];
    if (afterCr && c == kLineFeed) {
      afterCr = false;
      continue;
    }
    afterCr = c == kCarriageReturn;
    if (c == kCarriageReturn || c == kLineFeed) {
      if (!ownLine || holds) ++lines;
      ownLine = false;
      holds = false;
    } else if (!ownLine || c != kEndOfFileChar) {
      holds = true;
    }
  }
  if (holds) ++lines;
  pos_ = end_;
  return lines;
}

std::string_view InputTextFile::ReadLine() {
  std::size_t size = 0;
  lineLength_ = 0;
  lineOffset_ = consumed_ + pos_;
  nonDigitAt_ = kNoNonDigit;
  nonDigit_ = 0;
  for (;;) {
    if (pos_ == end_ && !Fill()) break;
    // Take the run of ordinary characters up to a CR, an LF or a byte 26 in
    // one step.
    const char* begin = buffer_.data() + pos_;
    const char* stop = std::find_if(
        begin, static_cast<const char*>(buffer_.data() + end_),
        [](char c) { return c == kCarriageReturn || c == kLineFeed || c == kEndOfFileChar; });
    const std::size_t run = static_cast<std::size_t>(stop - begin);
    const std::size_t kept = std::min(run, MaxInputLine - size);
    std::memcpy(line_.data() + size, begin, kept);
    size += kept;
    if (kept < run && noteNonDigits_ && nonDigitAt_ == kNoNonDigit) {
      const char* found = std::find_if_not(begin + kept, stop, IsHexDigit);
      if (found != stop) {
        nonDigitAt_ = lineLength_ + static_cast<std::size_t>(found - begin);
        nonDigit_ = static_cast<unsigned char>(*found);
      }
    }
    lineLength_ += run;
    pos_ += run;
    if (pos_ == end_) continue;
    if (buffer_[pos_] == kEndOfFileChar) break;  // left in place: the input ends here
    // The line end: a CR or an LF, and a CR takes the LF straight after it.
    if (buffer_[pos_++] == kCarriageReturn && (pos_ < end_ || Fill()) &&
        buffer_[pos_] == kLineFeed) {
      ++pos_;
    }
    break;
  }
  line_[size] = '\0';
  return {line_.data(), size};
}

void InputTextFile::Close() {
  const int fd = fd_;
  fd_ = -1;  // released even when close reports an error
  if (owned_ && calls_.Close(fd) != 0 && errno != EINTR) {
    throw EInOutError(IoErrorCode(errno, TFileOperation::CloseInput), TFileSide::Input, errno);
  }
}

void InputTextFile::Fail(int err) {
  throw EInOutError(IoErrorCode(err, TFileOperation::Read), TFileSide::Input, err);
}

// ---- OutputTextFile ----

OutputTextFile::~OutputTextFile() {
  Release();
}

// Every decision is made on the open descriptor, never on the name, so that
// another process that swaps the name meanwhile cannot make the run empty a
// file it would have refused: open without truncating, look at what was
// opened, lock it, and only then empty it.
void OutputTextFile::Create(const std::string& path, std::span<const TRefusedOutput> refused) {
  RequireNoNul(path, TFileSide::Output);
  path_ = path;
  bool created = false;
  int fd = -1;
  // A new file is created exclusively; an existing one is opened as it is.
  // Should the name vanish between the two, try again; a dangling symbolic
  // link, which vanishes every time, is at last followed and its target made.
  constexpr int kTries = 8;
  for (int attempt = 1; fd < 0; ++attempt) {
    int err = 0;
    {
      // A file this run makes is its own, and recorded as such at once.
      const TOutputInProgress::TBlock signalsWait(inProgress_);
      fd = RetryOnEintr(
          [&] { return calls_.Open(path.c_str(), kOutputFlags | O_CREAT | O_EXCL, kOutputMode); });
      err = errno;
      if (fd >= 0) {
        fd_ = fd;
        madeOrEmptied_ = true;
        Record();
      }
    }
    if (fd >= 0) {
      created = true;
      break;
    }
    errno = err;
    if (err != EEXIST) break;
    const int flags = attempt < kTries ? kOutputFlags : kOutputFlags | O_CREAT;
    fd = RetryOnEintr([&] { return calls_.Open(path.c_str(), flags, kOutputMode); });
    if (fd < 0 && (errno != ENOENT || attempt == kTries)) break;
  }
  if (fd < 0) Fail(errno, TFileOperation::CreateOutput);
  fd_ = fd;
  owned_ = true;

  // Refusals touch nothing: the descriptor is closed by the destructor.
  const mode_t mode = TakeStatus(refused);
  // A read-only file is never emptied, not even by root; a file this run has
  // just made is its own, whatever the umask left of its write bits.
  if (!created && regular_ && (mode & kAnyWriteBit) == 0) {
    throw EInOutError(ecAccessDenied, TFileSide::Output);
  }
  if (!regular_) return;
  Lock();
  if (!created) {
    const TOutputInProgress::TBlock signalsWait(inProgress_);
    if (RetryOnEintr([&] { return calls_.Ftruncate(fd_, 0); }) != 0) {
      Fail(errno, TFileOperation::CreateOutput);
    }
    madeOrEmptied_ = true;
    Record();
  }
}

void OutputTextFile::Create(const std::string& path, const TFileIdentity& input) {
  const TRefusedOutput refused[] = {{input, kOutputIsTheInput}};
  Create(path, refused);
}

void OutputTextFile::Attach(int fd, std::span<const TRefusedOutput> refused) {
  fd_ = fd;
  owned_ = false;
  TakeStatus(refused);
  if (regular_) Lock();
}

void OutputTextFile::Attach(int fd, const TFileIdentity& input) {
  const TRefusedOutput refused[] = {{input, kOutputIsTheInput}};
  Attach(fd, refused);
}

mode_t OutputTextFile::TakeStatus(std::span<const TRefusedOutput> refused) {
  TFileStatus status;
  if (RetryOnEintr([&] { return calls_.Fstat(fd_, &status); }) != 0) {
    Fail(errno, TFileOperation::CreateOutput);
  }
  identity_ = IdentityOf(status);
  regular_ = S_ISREG(status.st_mode);
  // Only a regular file holds what a run reads or writes; two names of a
  // terminal or of /dev/null lose nothing to each other.
  if (regular_) {
    for (const TRefusedOutput& file : refused) {
      if (file.file == identity_) {
        throw EInOutError(ecSharingViolation, file.message, TFileSide::Output);
      }
    }
  }
  flushAtLineEnd_ = S_ISCHR(status.st_mode);
  return status.st_mode;
}

// Another run writing the same file holds a write lock on it: leave the file
// to that run, and never take back a file of its. The lock belongs to this
// open file description: it goes when the file is closed, or for a held
// descriptor when it is unlocked. A file system without locks is written
// unlocked.
void OutputTextFile::Lock() {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (RetryOnEintr([&] { return calls_.Fcntl(fd_, F_OFD_SETLK, &lock); }) == 0) {
    locked_ = !owned_;
    return;
  }
  if (errno == EAGAIN || errno == EACCES) {
    if (inProgress_) inProgress_->Withdraw();
    madeOrEmptied_ = false;
    throw EInOutError(ecSharingViolation, TFileSide::Output);
  }
  if (errno != ENOLCK && errno != EINVAL) Fail(errno, TFileOperation::CreateOutput);
}

void OutputTextFile::Record() noexcept {
  if (inProgress_) inProgress_->Record(fd_, path_.c_str());
}

// Lets go of everything the file holds, reporting nothing.
void OutputTextFile::Release() noexcept {
  if (inProgress_) inProgress_->Withdraw();
  if (fd_ >= 0 && locked_) {
    struct flock unlock {};
    unlock.l_type = F_UNLCK;
    unlock.l_whence = SEEK_SET;
    RetryOnEintr([&] { return calls_.Fcntl(fd_, F_OFD_SETLK, &unlock); });
  }
  locked_ = false;
  if (fd_ >= 0 && owned_) calls_.Close(fd_);
  fd_ = -1;
}

void OutputTextFile::WriteLine(std::string_view text) {
  Put(text);
  Put(kLineEnd);
  if (flushAtLineEnd_) Flush();
}

void OutputTextFile::Put(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t n = std::min(bytes.size(), buffer_.size() - used_);
    std::memcpy(buffer_.data() + used_, bytes.data(), n);
    used_ += n;
    bytes.remove_prefix(n);
    if (used_ == buffer_.size()) Flush();
  }
}

void OutputTextFile::Flush() {
  std::size_t done = 0;
  while (done < used_) {
    const ssize_t n =
        RetryOnEintr([&] { return calls_.Write(fd_, buffer_.data() + done, used_ - done); });
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    const int err = n < 0 ? errno : EIO;  // no progress and no reason given
    // A write cut short before failing (a full disk, a file size limit) left
    // part of this block in the file; take it back so only whole blocks stay.
    // Should that fail too, the write's own error is the one reported.
    if (done > 0 && owned_) RetryOnEintr([&] { return calls_.Ftruncate(fd_, written_); });
    Fail(err, TFileOperation::Write);
  }
  written_ += static_cast<off_t>(used_);
  used_ = 0;
}

void OutputTextFile::Close() {
  Flush();
  // Complete: a signal from here on leaves the file as it is.
  if (inProgress_) inProgress_->Withdraw();
  const int fd = fd_;
  fd_ = -1;  // released even when close reports an error
  if (locked_) {
    locked_ = false;
    struct flock unlock {};
    unlock.l_type = F_UNLCK;
    unlock.l_whence = SEEK_SET;
    if (RetryOnEintr([&] { return calls_.Fcntl(fd, F_OFD_SETLK, &unlock); }) != 0) {
      Fail(errno, TFileOperation::CloseOutput);
    }
  }
  if (owned_ && calls_.Close(fd) != 0 && errno != EINTR) Fail(errno, TFileOperation::CloseOutput);
  finished_ = true;
}

void OutputTextFile::Discard() noexcept {
  if (finished_) return;
  finished_ = true;
  used_ = 0;
  if (madeOrEmptied_) {
    // Remove the name only while it is this file's one and only name. The
    // file stays recorded meanwhile, so a signal now does the same again.
    TFileIdentity file = identity_;
    bool identified = true;
    if (fd_ >= 0) {
      TFileStatus opened;
      identified = RetryOnEintr([&] { return calls_.Fstat(fd_, &opened); }) == 0;
      if (identified) file = IdentityOf(opened);
    }
    TFileStatus named;
    const bool soleName =
        identified && RetryOnEintr([&] { return calls_.Lstat(path_.c_str(), &named); }) == 0 &&
        S_ISREG(named.st_mode) && IdentityOf(named) == file && named.st_nlink == 1;
    if (!soleName || calls_.Unlink(path_.c_str()) != 0) {
      if (fd_ >= 0) {
        RetryOnEintr([&] { return calls_.Ftruncate(fd_, 0); });
      } else {
        // Closed by a Close that failed: open the name again, and empty what
        // it leads to only if that is still this file.
        const int fd =
            RetryOnEintr([&] { return calls_.Open(path_.c_str(), kOutputFlags | O_NONBLOCK, 0); });
        TFileStatus reopened;
        if (fd >= 0 && RetryOnEintr([&] { return calls_.Fstat(fd, &reopened); }) == 0 &&
            IdentityOf(reopened) == identity_) {
          RetryOnEintr([&] { return calls_.Ftruncate(fd, 0); });
        }
        if (fd >= 0) calls_.Close(fd);
      }
    }
    madeOrEmptied_ = false;
  }
  Release();
}

void OutputTextFile::Fail(int err, TFileOperation operation) {
  throw EInOutError(IoErrorCode(err, operation), TFileSide::Output, err);
}

}  // namespace vantrel
