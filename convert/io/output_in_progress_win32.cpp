// SPDX-License-Identifier: MIT
// The output in progress on Windows: the handler's lock around the take-back
// that both platforms share (output_in_progress.h).
#include "convert/io/output_in_progress.h"

namespace vantrel {

void TOutputInProgress::DiscardInHandler() const noexcept {
  guard_.lock();  // kept: the program ends
  TakeBack();
}

TOutputInProgress::TBlock::TBlock(const TOutputInProgress* record) noexcept {
  if (record) {
    guard_ = &record->guard_;
    guard_->lock();
    blocked_ = true;
  }
}

TOutputInProgress::TBlock::~TBlock() {
  if (blocked_) guard_->unlock();
}

}  // namespace vantrel
