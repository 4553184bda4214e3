// SPDX-License-Identifier: MIT
#include "convert/io/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <random>
#include <string>
#include <utility>

#include "convert/errors.h"
#include "convert/hex/record_layout.h"

namespace vantrel {
namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kEndOfFileChar = 26;  // Ctrl-Z ends the input

constexpr int kInputFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY;
constexpr int kOutputFlags = O_WRONLY | O_CLOEXEC | O_NOCTTY;  // never O_TRUNC: see Create
constexpr mode_t kOutputMode = 0666;                           // narrowed by the umask
constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr int kTries = 8;  // opens of a name that vanishes between two calls

// A path is handed to the system as a C string; a NUL inside it would
// silently name another file.
void RequireNoNul(const std::string& path, TFileSide side) {
  if (path.find('\0') != std::string::npos) throw EInOutError(ecInvalidName, side);
}

// Where the folder part of `path` ends: its last separator, npos for none.
// On Windows a '\' separates as '/' does, and a drive's ':' ends the folder
// of a name such as "C:prog.TXT".
std::size_t LastSeparator(const std::string& path) {
#ifdef _WIN32
  const std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos && path.size() >= 2 && path[1] == ':') return 1;
  return slash;
#else
  return path.find_last_of('/');
#endif
}

// The folder that holds `path`, for telling a missing file from a missing folder.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = LastSeparator(path);
#ifdef _WIN32
  // "C:name" lies in the drive's current folder, "C:\name" in its root.
  if (path.size() >= 2 && path[1] == ':' && (slash == 1 || slash == 2))
    return path.substr(0, slash + 1);
#endif
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Bytes that the block buffer holds past its block, so that the scan below
// may read a whole word at any position before the block's end.
constexpr std::size_t kScanSlack = 16;

// The first CR, LF or byte 26 in [begin, end), or `end`. Reads up to
// kScanSlack - 1 bytes past `end`, which the buffer holds: a line's run of
// ordinary characters is taken a word at a time.
const char* FindLineStop(const char* begin, const char* end) noexcept {
  const char* p = begin;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(kCarriageReturn);
  const __m128i lf = _mm_set1_epi8(kLineFeed);
  const __m128i eof = _mm_set1_epi8(kEndOfFileChar);
  for (; p < end; p += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i stops =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf)),
                     _mm_cmpeq_epi8(chunk, eof));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stops));
    if (mask != 0) return std::min(p + __builtin_ctz(mask), end);
  }
#else
  // A byte of a word equal to c: the classic test for a zero byte in w ^ c.
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  const auto equal = [](std::uint64_t w, unsigned char c) {
    const std::uint64_t x = w ^ (kOnes * c);
    return (x - kOnes) & ~x & kHighs;
  };
  for (; p < end; p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    const std::uint64_t stops =
        equal(word, kCarriageReturn) | equal(word, kLineFeed) | equal(word, kEndOfFileChar);
    if (stops != 0) {
      // The first stop in memory order; the test marks no byte before it.
      for (std::size_t i = 0; i < 8; ++i) {
        const char c = p[i];
        if (c == kCarriageReturn || c == kLineFeed || c == kEndOfFileChar) {
          return std::min(p + i, end);
        }
      }
    }
  }
#endif
  return end;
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

}  // namespace

// ---- InputTextFile ----

InputTextFile::InputTextFile(SystemCalls& calls, std::size_t blockSize)
    : calls_(calls),
      blockSize_(std::max<std::size_t>(blockSize, 1)),
      buffer_(blockSize_ + kScanSlack) {}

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
  const ssize_t n = RetryOnEintr([&] { return calls_.Read(fd_, buffer_.data(), blockSize_); });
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
  // The usual line stands whole in the block, its line end too (a CR before
  // the block's end, where the LF that may follow it is seen): a view into
  // the block, which nothing reads again before the next call.
  if (pos_ < end_) {
    const char* begin = buffer_.data() + pos_;
    const std::size_t run =
        static_cast<std::size_t>(FindLineStop(begin, buffer_.data() + end_) - begin);
    const std::size_t at = pos_ + run;
    if (run <= MaxInputLine && at < end_ && (buffer_[at] != kCarriageReturn || at + 1 < end_)) {
      // Kept whole: no character lies past the kept part.
      last_ = {{begin, run}, run, kNoNonDigit, 0, consumed_ + pos_};
      pos_ = at;
      if (buffer_[at] != kEndOfFileChar) {  // a byte 26 is left in place: the input ends there
        ++pos_;
        if (buffer_[at] == kCarriageReturn && buffer_[pos_] == kLineFeed) ++pos_;
      }
      return last_.text;
    }
  }
  std::size_t size = 0;
  last_ = {{}, 0, kNoNonDigit, 0, consumed_ + pos_};
  for (;;) {
    if (pos_ == end_ && !Fill()) break;
    // Take the run of ordinary characters up to a CR, an LF or a byte 26 in
    // one step.
    const char* begin = buffer_.data() + pos_;
    const char* stop = FindLineStop(begin, buffer_.data() + end_);
    const std::size_t run = static_cast<std::size_t>(stop - begin);
    const std::size_t kept = std::min(run, MaxInputLine - size);
    std::memcpy(line_.data() + size, begin, kept);
    size += kept;
    if (kept < run && noteNonDigits_ && last_.nonDigitAt == kNoNonDigit) {
      const char* found = std::find_if_not(begin + kept, stop, IsHexDigit);
      if (found != stop) {
        last_.nonDigitAt = last_.length + static_cast<std::size_t>(found - begin);
        last_.nonDigit = static_cast<unsigned char>(*found);
      }
    }
    last_.length += run;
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
  last_.text = {line_.data(), size};
  return last_.text;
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

OutputTextFile::OutputTextFile(SystemCalls& calls, TOutputInProgress* inProgress,
                               std::size_t blockSize)
    : calls_(calls), inProgress_(inProgress), buffer_(std::max<std::size_t>(blockSize, 1)) {}

OutputTextFile::~OutputTextFile() {
  if (!finished_ && !temporary_.empty()) RemoveTemporary();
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
  TFileStatus status;
  // A new file is created exclusively; an existing one is opened as it is.
  // Should the name vanish between the two, or hold another file by the time
  // the one opened is looked at, try again; a symbolic link that leads
  // nowhere, which vanishes every time, gives the name to make.
  for (int attempt = 1;; ++attempt) {
    int fd = -1;
    int err = 0;
    {
      // A file this run makes is its own, and recorded as such at once.
      const TOutputInProgress::TBlock signalsWait(inProgress_);
      fd = RetryOnEintr(
          [&] { return calls_.Open(path_.c_str(), kOutputFlags | O_CREAT | O_EXCL, kOutputMode); });
      err = errno;
      if (fd >= 0) {
        fd_ = fd;
        madeOrEmptied_ = true;
        Record();
      }
    }
    created = fd >= 0;
    if (!created) {
      if (err != EEXIST) Fail(err, TFileOperation::CreateOutput);
      fd = RetryOnEintr([&] { return calls_.Open(path_.c_str(), kOutputFlags, kOutputMode); });
      if (fd < 0 && (errno != ENOENT || attempt == kTries)) {
        Fail(errno, TFileOperation::CreateOutput);
      }
      if (fd < 0) {
        std::string target;
        if (DanglingLinkTarget(target)) path_ = target;
        continue;
      }
    }
    fd_ = fd;
    owned_ = true;
    // Refusals touch nothing: the descriptor is closed by the destructor.
    status = TakeStatus(refused);
    if (created || !regular_ || status.st_nlink > 0 || attempt == kTries) break;
    calls_.Close(std::exchange(fd_, -1));  // replaced under its name meanwhile
  }
  // A file this run has just made is its own, whatever the umask left of its
  // write bits.
  if (!created) RefuseReadOnly(status);
  if (!regular_) return;
  Lock();
  if (!created) EmptyInPlace();
}

// The name is opened as it stands, its last symbolic link not followed, and
// what was opened decides how the file is written.
void OutputTextFile::Replace(const std::string& path, std::span<const TRefusedOutput> refused) {
  RequireNoNul(path, TFileSide::Output);
  path_ = path;
  int fd = -1;
  bool throughLink = false;
  for (int attempt = 1; attempt <= kTries; ++attempt) {
    fd = RetryOnEintr([&] { return calls_.Open(path_.c_str(), kOutputFlags | O_NOFOLLOW, 0); });
    throughLink = fd < 0 && errno == ELOOP;
    if (!throughLink) break;
    // A symbolic link (or a loop of them, which the next open reports).
    fd = RetryOnEintr([&] { return calls_.Open(path_.c_str(), kOutputFlags, 0); });
    if (fd < 0 && errno == ENOENT) {
      std::string target;
      if (!DanglingLinkTarget(target)) Fail(ENOENT, TFileOperation::CreateOutput);
      path_ = target;
      MakeTemporary(nullptr);
      return;
    }
    // Still a link once its file is open, or the name changed in between
    // and is looked at again: a file put there meanwhile is never written
    // in place for one behind a link.
    if (fd < 0) break;
    TFileStatus named;
    if (RetryOnEintr([&] { return calls_.Lstat(path_.c_str(), &named); }) != 0) {
      const int err = errno;
      calls_.Close(fd);
      Fail(err, TFileOperation::CreateOutput);
    }
    if (S_ISLNK(named.st_mode)) break;
    calls_.Close(std::exchange(fd, -1));
  }
  if (fd < 0 && throughLink && errno == ELOOP) Fail(ELOOP, TFileOperation::CreateOutput);
  if (fd < 0) {
    const int err = errno;
    if (!NamesNothing(err) || throughLink) Fail(err, TFileOperation::CreateOutput);
    MakeTemporary(nullptr);  // a new name; a missing folder fails here, with 3
    return;
  }
  fd_ = fd;
  owned_ = true;
  const TFileStatus status = TakeStatus(refused);
  if (regular_ && status.st_nlink == 0) {
    // Replaced under its name meanwhile: the name is looked at again.
    if (++renamings_ == kTries) Fail(ENOENT, TFileOperation::CreateOutput);
    Release();
    identity_ = {};
    regular_ = false;
    Replace(path, refused);
    return;
  }
  RefuseReadOnly(status);
  if (!regular_) return;
  Lock();
  if (throughLink || status.st_nlink != 1) {
    EmptyInPlace();
    return;
  }
  // The file the name holds stays open and locked until Close has put the
  // new one in its place.
  replacedFd_ = std::exchange(fd_, -1);
  replaced_ = identity_;
  const int err = OpenTemporary();
  if ((err == EACCES || err == EPERM) && fd_ < 0) {
    // A folder where no new name can be made: the file is written in place.
    fd_ = std::exchange(replacedFd_, -1);
    EmptyInPlace();
    return;
  }
  if (err != 0) Fail(err, TFileOperation::CreateOutput);
  replacing_ = true;
  TakeTemporary(&status);
}

void OutputTextFile::Attach(int fd, std::span<const TRefusedOutput> refused) {
  fd_ = fd;
  owned_ = false;
  TakeStatus(refused);
  if (regular_) Lock();
}

TFileStatus OutputTextFile::TakeStatus(std::span<const TRefusedOutput> refused) {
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
  return status;
}

// A read-only file is never emptied or replaced, not even by root.
void OutputTextFile::RefuseReadOnly(const TFileStatus& status) const {
  if (S_ISREG(status.st_mode) && (status.st_mode & kAnyWriteBit) == 0) {
    throw EInOutError(ecAccessDenied, TFileSide::Output);
  }
}

void OutputTextFile::EmptyInPlace() {
  const TOutputInProgress::TBlock signalsWait(inProgress_);
  if (RetryOnEintr([&] { return calls_.Ftruncate(fd_, 0); }) != 0) {
    Fail(errno, TFileOperation::CreateOutput);
  }
  madeOrEmptied_ = true;
  Record();
}

// A new file for path_ under a name of its own.
void OutputTextFile::MakeTemporary(const TFileStatus* replaced) {
  const int err = OpenTemporary();
  if (err != 0) Fail(err, TFileOperation::CreateOutput);
  TakeTemporary(replaced);
}

// Makes the new file beside path_, under a dot, the name (its first 64
// bytes, cut where no UTF-8 character is split), 12 random letters and digits
// and ".tmp"; exclusively, so that no other run's file is ever taken. Returns
// 0, or the errno of the failure.
int OutputTextFile::OpenTemporary() {
  constexpr std::size_t kKeptName = 64;
  constexpr int kTemporaryTries = 100;
  constexpr char kLetters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  const std::size_t slash = LastSeparator(path_);
  const std::string folder =
      slash == std::string::npos ? std::string() : path_.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  if (name.size() > kKeptName) {
    std::size_t cut = kKeptName;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
      --cut;
    name.resize(cut);
  }
  std::uint64_t seed =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  try {
    std::random_device random;
    seed ^= (static_cast<std::uint64_t>(random()) << 32) ^ random();
  } catch (const std::exception&) {
    // No source of randomness: the clock alone, and the exclusive creation.
  }
  std::mt19937_64 letters(seed ^ reinterpret_cast<std::uintptr_t>(this));
  int err = EEXIST;
  for (int attempt = 0; attempt < kTemporaryTries && err == EEXIST && fd_ < 0; ++attempt) {
    std::string candidate = folder + "." + name + ".";
    for (int i = 0; i < 12; ++i)
      candidate += kLetters[letters() % (sizeof kLetters - 1)];
    candidate += ".tmp";
    // Recorded at once, by the name and the identity that prove it the run's.
    const TOutputInProgress::TBlock signalsWait(inProgress_);
    const int fd = RetryOnEintr([&] {
      return calls_.Open(candidate.c_str(), kOutputFlags | O_CREAT | O_EXCL, kOutputMode);
    });
    err = errno;
    if (fd >= 0) {
      fd_ = fd;
      owned_ = true;
      temporary_ = std::move(candidate);
      madeOrEmptied_ = true;
      err = RetryOnEintr([&] { return calls_.Fstat(fd_, &made_); }) == 0 ? 0 : errno;
      temporaryKnown_ = err == 0;
      if (temporaryKnown_) identity_ = IdentityOf(made_);
      Record();
      if (err == 0) return 0;
    }
  }
  return err;
}

// From the file the new one is to replace, where there is one: its owner,
// group and permission bits. Then the new file is locked.
void OutputTextFile::TakeTemporary(const TFileStatus* replaced) {
  const TFileStatus& made = made_;
  regular_ = true;
  flushAtLineEnd_ = false;
  if (replaced) {
    // The owner only where the system allows it (root, or a group of the
    // user's); the permission bits always.
    if (made.st_uid != replaced->st_uid || made.st_gid != replaced->st_gid) {
      RetryOnEintr([&] { return calls_.Fchown(fd_, replaced->st_uid, replaced->st_gid); });
    }
    constexpr mode_t kPermissions = 0777;
    if ((made.st_mode & kPermissions) != (replaced->st_mode & kPermissions) &&
        RetryOnEintr([&] { return calls_.Fchmod(fd_, replaced->st_mode & kPermissions); }) != 0) {
      Fail(errno, TFileOperation::CreateOutput);
    }
  }
  Lock();
}

// The name that path_, a symbolic link, finally leads to when that name does
// not exist; false when it is no such link (any more).
bool OutputTextFile::DanglingLinkTarget(std::string& target) {
  constexpr int kMostLinks = 40;  // as the system follows them
  std::string at = path_;
  std::string link(4096, '\0');
  for (int hops = 0; hops <= kMostLinks; ++hops) {
    const ssize_t n =
        RetryOnEintr([&] { return calls_.Readlink(at.c_str(), link.data(), link.size()); });
    if (n < 0) {
      if (errno != ENOENT || hops == 0) return false;
      target = at;
      return true;
    }
    if (static_cast<std::size_t>(n) >= link.size()) return false;
    const std::string_view next(link.data(), static_cast<std::size_t>(n));
    if (next.empty() || next.find('\0') != std::string_view::npos) return false;
    if (next.front() == '/') {
      at = std::string(next);
    } else {
      const std::size_t slash = at.find_last_of('/');
      at = (slash == std::string::npos ? std::string() : at.substr(0, slash + 1)) +
           std::string(next);
    }
  }
  return false;
}

// Puts the new file under path_, in one step that either replaces the file
// vetted when the run began or, for a new name, takes a name still free; the
// signals that take a run back wait meanwhile, so that a handler finds the
// new file either under its own name or complete.
void OutputTextFile::Commit() {
  const TOutputInProgress::TBlock signalsWait(inProgress_);
  const char* const from = temporary_.c_str();
  const char* const to = path_.c_str();
  // 0 when `name` holds the vetted file, -1 when it holds another, or the
  // errno of a failure to tell.
  const auto vetted = [&](const char* name) { return NamesFile(calls_, name, replaced_); };
  const auto fail = [&](int err) {
    if (err < 0) throw EInOutError(ecSharingViolation, TFileSide::Output);
    Fail(err, TFileOperation::CloseOutput);
  };
  if (!replacing_) {
    int result = RetryOnEintr([&] { return calls_.Rename(from, to, kRenameNoReplace); });
    if (result != 0 && errno == EINVAL) {
      // A file system that cannot refuse to replace: a name that is still free.
      TFileStatus named;
      if (RetryOnEintr([&] { return calls_.Lstat(to, &named); }) == 0) {
        errno = EEXIST;
      } else if (errno == ENOENT) {
        result = RetryOnEintr([&] { return calls_.Rename(from, to, 0); });
      }
    }
    // Another run of the same name, or another program, got there first.
    if (result != 0) fail(errno == EEXIST ? -1 : errno);
  } else if (RetryOnEintr([&] { return calls_.Rename(from, to, kRenameExchange); }) == 0) {
    // The temporary name now holds what path_ held: the vetted file, which
    // goes, unless another program put a file there meanwhile.
    int err = vetted(from);
    if (err == 0 && RetryOnEintr([&] { return calls_.Unlink(from); }) != 0) err = errno;
    if (err != 0) {
      RetryOnEintr([&] { return calls_.Rename(from, to, kRenameExchange); });  // both back
      fail(err);
    }
  } else if (errno == EINVAL) {
    // Without an exchange: replaced only while the name holds the vetted
    // file, which is let go of first (Windows replaces no file held open).
    if (const int err = vetted(to); err != 0) fail(err);
    calls_.Close(std::exchange(replacedFd_, -1));
    if (RetryOnEintr([&] { return calls_.Rename(from, to, 0); }) != 0) fail(errno);
  } else {
    fail(errno);
  }
  if (replacing_) committedOver_ = replaced_;
  // Complete: a signal from here on leaves the file as it is.
  if (inProgress_) inProgress_->Withdraw();
  temporary_.clear();
}

// Removes the temporary name once it is seen to hold this run's file: the
// one its descriptor holds, or, where that cannot be asked, the one it was.
void OutputTextFile::RemoveTemporary() noexcept {
  TFileIdentity mine = identity_;
  bool known = temporaryKnown_;
  TFileStatus opened;
  if (fd_ >= 0 && RetryOnEintr([&] { return calls_.Fstat(fd_, &opened); }) == 0) {
    mine = IdentityOf(opened);
    known = true;
  }
  if (known && NamesFile(calls_, temporary_.c_str(), mine) == 0) {
    RetryOnEintr([&] { return calls_.Unlink(temporary_.c_str()); });
  }
  temporary_.clear();
  madeOrEmptied_ = false;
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
    // A temporary name is this run's whoever locks it: it goes all the same.
    if (temporary_.empty()) {
      if (inProgress_) inProgress_->Withdraw();
      madeOrEmptied_ = false;
    }
    throw EInOutError(ecSharingViolation, TFileSide::Output);
  }
  if (errno != ENOLCK && errno != EINVAL) Fail(errno, TFileOperation::CreateOutput);
}

// Lets go of the lock that Lock took on `fd`; 0, or -1 with errno set.
int OutputTextFile::Unlock(int fd) noexcept {
  struct flock unlock {};
  unlock.l_type = F_UNLCK;
  unlock.l_whence = SEEK_SET;
  return RetryOnEintr([&] { return calls_.Fcntl(fd, F_OFD_SETLK, &unlock); });
}

// The file as a signal's handler must take it back: by its temporary name,
// once it holds the file of the identity recorded, or in place.
void OutputTextFile::Record() noexcept {
  if (!inProgress_) return;
  if (temporary_.empty()) {
    inProgress_->Record(fd_);
  } else if (temporaryKnown_) {
    inProgress_->Record(fd_, temporary_.c_str(), identity_.device, identity_.inode);
  }
}

// Lets go of everything the file holds, reporting nothing.
void OutputTextFile::Release() noexcept {
  if (inProgress_) inProgress_->Withdraw();
  if (fd_ >= 0 && locked_) Unlock(fd_);
  locked_ = false;
  if (fd_ >= 0 && owned_) calls_.Close(fd_);
  fd_ = -1;
  if (replacedFd_ >= 0) calls_.Close(std::exchange(replacedFd_, -1));
}

void OutputTextFile::WriteLine(std::string_view text) {
  const std::string_view lineEnd(lineEnd_, lineEndSize_);
  if (text.size() + sizeof lineEnd_ < buffer_.size() - used_) {
    // The usual line: it fits in the buffer, with both line end characters.
    char* const at = buffer_.data() + used_;
    std::memcpy(at, text.data(), text.size());
    std::memcpy(at + text.size(), lineEnd_, sizeof lineEnd_);
    used_ += text.size() + lineEndSize_;
  } else {
    Put(text);
    Put(lineEnd);
  }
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
  if (!temporary_.empty()) {
    // Closed before it has its name, so that a close that fails (a write that
    // a network file system reports late) leaves the name as it was.
    if (calls_.Close(std::exchange(fd_, -1)) != 0 && errno != EINTR) {
      Fail(errno, TFileOperation::CloseOutput);
    }
    Commit();
    if (replacedFd_ >= 0) calls_.Close(std::exchange(replacedFd_, -1));
    finished_ = true;
    return;
  }
  // Complete: a signal from here on leaves the file as it is.
  if (inProgress_) inProgress_->Withdraw();
  const int fd = fd_;
  fd_ = -1;  // released even when close reports an error
  if (replacedFd_ >= 0) calls_.Close(std::exchange(replacedFd_, -1));
  if (locked_) {
    locked_ = false;
    if (Unlock(fd) != 0) Fail(errno, TFileOperation::CloseOutput);
  }
  if (owned_ && calls_.Close(fd) != 0 && errno != EINTR) Fail(errno, TFileOperation::CloseOutput);
  finished_ = true;
}

void OutputTextFile::Discard() noexcept {
  if (finished_) return;
  finished_ = true;
  used_ = 0;
  // The file stays recorded meanwhile, so a signal now does the same again.
  if (!temporary_.empty()) {
    RemoveTemporary();
  } else if (madeOrEmptied_) {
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
    madeOrEmptied_ = false;
  }
  Release();
}

void OutputTextFile::Fail(int err, TFileOperation operation) {
  throw EInOutError(IoErrorCode(err, operation), TFileSide::Output, err);
}

}  // namespace vantrel
