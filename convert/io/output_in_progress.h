// SPDX-License-Identifier: MIT
// The output file of a run in progress, kept where a signal handler can take
// it back: a command cut short by SIGTERM keeps no partial output.
//
// A run given one (TConversionOptions::inProgress) records its output file
// here from the moment it has created or emptied it until the file is
// complete under its name, or until the run discards it; a file that the run
// neither created nor emptied (a held descriptor, a device, a FIFO) is never
// recorded. The record is a descriptor and, for a file written under a
// temporary name of the run's own (OutputTextFile::Replace), that name, in
// lock-free atomics, so a handler may read it at any instant. The guarded
// signals, those whose handler calls DiscardInHandler, are blocked while the
// file and the record disagree: from the call that creates or empties the
// file until the file is recorded, and while the file is renamed to its name.
//
// DiscardInHandler is async-signal-safe: it makes its calls through the seam
// given at construction, whose real calls (RealSystemCalls) go straight to
// the system. It never removes or empties a name that the run cannot prove
// its own: a file under its temporary name loses that name once lstat shows
// that the name holds the recorded device and inode; a file written in place
// is emptied through its descriptor. Without a record it does nothing. It
// leaves the record in place: the handler is expected to end the program.
//
// On Windows (output_in_progress_win32.cpp) the handler is a console control
// handler, which runs in a thread of its own: TBlock holds a lock instead of
// blocking signals, and DiscardInHandler takes that lock and keeps it, so the
// run can neither be between creating and recording a file nor make another
// one while the program ends.
#ifndef VANTREL_CONVERT_IO_OUTPUT_IN_PROGRESS_H_
#define VANTREL_CONVERT_IO_OUTPUT_IN_PROGRESS_H_

#include <signal.h>

#include <atomic>
#include <cstdint>
#ifdef _WIN32
#include <mutex>
#endif

#include "convert/io/system_calls.h"

namespace vantrel {

class TOutputInProgress {
 public:
#ifdef _WIN32
  explicit TOutputInProgress(SystemCalls& calls = RealSystemCalls()) noexcept : calls_(calls) {}
#else
  explicit TOutputInProgress(const sigset_t& guarded,
                             SystemCalls& calls = RealSystemCalls()) noexcept
      : guarded_(guarded), calls_(calls) {}
#endif
  TOutputInProgress(const TOutputInProgress&) = delete;
  TOutputInProgress& operator=(const TOutputInProgress&) = delete;

  void DiscardInHandler() const noexcept;

  // For the output file: written in place through `fd`, or under
  // `temporaryPath`, the run's own name for the file of that device and inode
  // that is to be renamed, which must stay valid until Withdraw (the
  // descriptor then only marks the record). The descriptor is stored last and
  // dropped first, so a handler that finds it finds the rest too.
  void Record(int fd, const char* temporaryPath = nullptr, std::uint64_t device = 0,
              std::uint64_t inode = 0) noexcept {
    device_.store(device);
    inode_.store(inode);
    path_.store(temporaryPath);
    fd_.store(fd);
  }
  void Withdraw() noexcept {
    fd_.store(-1);
    path_.store(nullptr);
  }
  // Blocks the guarded signals for the object's lifetime.
  class TBlock {
   public:
    explicit TBlock(const TOutputInProgress* record) noexcept;
    ~TBlock();
    TBlock(const TBlock&) = delete;
    TBlock& operator=(const TBlock&) = delete;

   private:
    bool blocked_ = false;
#ifdef _WIN32
    std::mutex* guard_ = nullptr;
#else
    sigset_t previous_{};
#endif
  };

 private:
  // What DiscardInHandler does on either platform, the lock aside.
  void TakeBack() const noexcept {
    const int fd = fd_.load();
    const char* const path = path_.load();
    if (fd < 0) return;
    if (path == nullptr) {
      // Nothing is left to try, nor to report to, if emptying fails.
      [[maybe_unused]] const int emptied = calls_.Ftruncate(fd, 0);
      return;
    }
    if (NamesFile(calls_, path, {device_.load(), inode_.load()}) == 0) {
      [[maybe_unused]] const int removed = calls_.Unlink(path);
    }
  }

#ifdef _WIN32
  mutable std::mutex guard_;
#else
  sigset_t guarded_;
#endif
  SystemCalls& calls_;
  std::atomic<const char*> path_{nullptr};
  std::atomic<std::uint64_t> device_{0};
  std::atomic<std::uint64_t> inode_{0};
  std::atomic<int> fd_{-1};
  static_assert(std::atomic<const char*>::is_always_lock_free &&
                std::atomic<std::uint64_t>::is_always_lock_free &&
                std::atomic<int>::is_always_lock_free);
};

}  // namespace vantrel

#endif  // VANTREL_CONVERT_IO_OUTPUT_IN_PROGRESS_H_
