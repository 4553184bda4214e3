// SPDX-License-Identifier: MIT
#include "convert/write_signals.h"

#include <csignal>

namespace vantrel {

// Lets writes fail with EPIPE or EFBIG instead of killing the process.
bool IgnoreWriteSignals() noexcept {
  // std::signal returns the previous handler.
  const bool pipeIgnored = std::signal(SIGPIPE, SIG_IGN) == SIG_IGN;
  std::signal(SIGXFSZ, SIG_IGN);
  return pipeIgnored;
}

}  // namespace vantrel
