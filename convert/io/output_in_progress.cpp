// SPDX-License-Identifier: MIT
#include "convert/io/output_in_progress.h"

#include <pthread.h>

namespace vantrel {

// The handler takes no lock here; a TBlock masks the guarded signals in the calling thread
// instead.
void TOutputInProgress::DiscardInHandler() const noexcept {
  TakeBack();
}

TOutputInProgress::TBlock::TBlock(const TOutputInProgress* record) noexcept {
  if (record) blocked_ = ::pthread_sigmask(SIG_BLOCK, &record->guarded_, &previous_) == 0;
}

TOutputInProgress::TBlock::~TBlock() {
  // Restoring the saved mask, rather than unblocking, keeps blocked what was blocked before.
  if (blocked_) ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace vantrel
