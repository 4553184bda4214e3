// SPDX-License-Identifier: MIT
// The output file of a run in progress, kept where a signal handler can take
// it back: a command cut short by SIGTERM keeps no partial output.
//
// A run given one (TConversionOptions::inProgress) records its output file
// here from the moment it has created or emptied it until its last block is
// written, or until the run discards it; a file that the run neither created
// nor emptied (a held descriptor, a device, a FIFO) is never recorded. The
// record is a descriptor and a name in lock-free atomics, so a handler may
// read it at any instant. The guarded signals, those whose handler calls
// DiscardInHandler, are blocked while the file and the record disagree: from
// the call that creates or empties the file until the file is recorded.
//
// DiscardInHandler is async-signal-safe. With fstat, lstat, unlink and
// ftruncate only, made straight to the system (the SystemCalls seam is not
// safe in a handler), it does to the recorded file what
// OutputTextFile::Discard does: removes the name while it is the file's only
// one, empties the file otherwise (a name that is a symbolic link, other hard
// links). Without a record it does nothing. It leaves the record in place:
// the handler is expected to end the program.
//
// On Windows (output_in_progress_win32.cpp) the handler is a console control
// handler, which runs in a thread of its own: TBlock holds a lock instead of
// blocking signals, and DiscardInHandler takes that lock and keeps it, so the
// run can neither be between creating and recording a file nor make another
// one while the program ends. It calls Win32 straight, as the seam does.
#ifndef VANTREL_CONVERT_OUTPUT_IN_PROGRESS_H_
#define VANTREL_CONVERT_OUTPUT_IN_PROGRESS_H_

#include <signal.h>

#include <atomic>
#ifdef _WIN32
#include <mutex>
#endif

namespace vantrel {

class TOutputInProgress {
 public:
#ifdef _WIN32
  TOutputInProgress() noexcept = default;
#else
  explicit TOutputInProgress(const sigset_t& guarded) noexcept : guarded_(guarded) {}
#endif
  TOutputInProgress(const TOutputInProgress&) = delete;
  TOutputInProgress& operator=(const TOutputInProgress&) = delete;

  void DiscardInHandler() const noexcept;

  // For the output file: `path` must stay valid until Withdraw. The name is
  // stored before the descriptor and dropped after it, so a handler that
  // finds a descriptor finds its name too.
  void Record(int fd, const char* path) noexcept {
    path_.store(path);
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
#ifdef _WIN32
  mutable std::mutex guard_;
#else
  sigset_t guarded_;
#endif
  std::atomic<const char*> path_{nullptr};
  std::atomic<int> fd_{-1};
  static_assert(std::atomic<const char*>::is_always_lock_free &&
                std::atomic<int>::is_always_lock_free);
};

}  // namespace vantrel

#endif  // VANTREL_CONVERT_OUTPUT_IN_PROGRESS_H_
