// SPDX-License-Identifier: MIT
#include "convert/io/write_signals.h"

#include <csignal>

namespace vantrel {

bool IgnoreWriteSignals() noexcept {
#ifdef _WIN32
  return false;  // Windows has neither signal: such a write fails with its error
#else
  const bool pipeIgnored = std::signal(SIGPIPE, SIG_IGN) == SIG_IGN;
  std::signal(SIGXFSZ, SIG_IGN);
  return pipeIgnored;
#endif
}

}  // namespace vantrel
