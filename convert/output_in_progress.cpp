// SPDX-License-Identifier: MIT
#include "convert/output_in_progress.h"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

void TOutputInProgress::DiscardInHandler() const noexcept {
  const int fd = fd_.load();
  const char* path = path_.load();
  if (fd < 0 || path == nullptr) return;
  struct stat opened;
  struct stat named;
  // lstat doesn't follow a symbolic link, so a link fails S_ISREG; equal device and inode show
  // that the path still names the open file, not a replacement.
  const bool soleName = ::fstat(fd, &opened) == 0 && ::lstat(path, &named) == 0 &&
                        S_ISREG(named.st_mode) && named.st_dev == opened.st_dev &&
                        named.st_ino == opened.st_ino && named.st_nlink == 1;
  // A failed unlink also ends here, since ftruncate needs only the descriptor.
  if (!soleName || ::unlink(path) != 0) {
    // Nothing is left to try, nor to report to, if emptying fails too.
    [[maybe_unused]] const int emptied = ::ftruncate(fd, 0);
  }
}

TOutputInProgress::TBlock::TBlock(const TOutputInProgress* record) noexcept {
  if (record) blocked_ = ::pthread_sigmask(SIG_BLOCK, &record->guarded_, &previous_) == 0;
}

TOutputInProgress::TBlock::~TBlock() {
  // Restoring the whole earlier mask keeps signals blocked that were blocked before.
  if (blocked_) ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace vantrel
