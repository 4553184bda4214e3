// SPDX-License-Identifier: MIT
#include "app/session_end.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <utility>

#include "app/program_common/ending_signals.h"

namespace vantrel {
namespace {

// What the handler reads and writes: only lock-free atomics, the pipe's
// descriptor and calls that are safe in a signal handler.
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<int> endingSignal{0};   // the first signal received
std::atomic<int> blockingDepth{0};  // TBlockingWork scopes open
int sessionEndPipe[2] = {-1, -1};
TEndingActions savedActions;

// How long the clean path may take once a signal has set it going. Qt's
// Wayland plugin can hang in its destructor (its event thread waits for a
// reader that never comes): the program must still end by the signal.
constexpr unsigned kCleanPathSeconds = 5;

extern "C" void OnCleanPathTooLong(int) {
  EndBySignal(endingSignal.load());
}

extern "C" void OnSessionEndSignal(int signal) {
  int none = 0;
  const bool first = endingSignal.compare_exchange_strong(none, signal);
  // The loop will not get to the pipe in time, or is already on its way out.
  if (!first || blockingDepth.load() > 0) EndBySignal(signal);
  const int saved = errno;
  struct sigaction watchdog {};
  watchdog.sa_handler = OnCleanPathTooLong;
  sigemptyset(&watchdog.sa_mask);
  if (::sigaction(SIGALRM, &watchdog, nullptr) == 0) ::alarm(kCleanPathSeconds);
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(sessionEndPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

TSessionEndSignals::TSessionEndSignals(std::function<void()> onEnd) {
  endingSignal.store(0);
  if (::pipe2(sessionEndPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(sessionEndPipe[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [onEnd = std::move(onEnd)] {
    char bytes[16];
    while (::read(sessionEndPipe[0], bytes, sizeof bytes) > 0) {
    }
    onEnd();
  });
  // One handler at a time, so that the first signal is told apart from the rest.
  savedActions = CatchEndingSignals(OnSessionEndSignal, SA_RESTART);
}

TSessionEndSignals::~TSessionEndSignals() {
  if (!notifier_) return;
  RestoreEndingSignals(savedActions);
  notifier_.reset();
  ::close(sessionEndPipe[0]);
  ::close(sessionEndPipe[1]);
  sessionEndPipe[0] = sessionEndPipe[1] = -1;
}

TBlockingWork::TBlockingWork() {
  blockingDepth.fetch_add(1);
  // A signal that came just before this point has only reached the pipe.
  if (const int signal = endingSignal.load()) EndBySignal(signal);
}

TBlockingWork::~TBlockingWork() {
  blockingDepth.fetch_sub(1);
}

int SessionEndSignal() noexcept {
  return endingSignal.load();
}

}  // namespace vantrel
