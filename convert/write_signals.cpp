#include "convert/write_signals.h"

#include <csignal>

namespace vantrel {

void IgnoreWriteSignals() noexcept {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace vantrel
