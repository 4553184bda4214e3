#include "app/session_end.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>
#include <cerrno>
#include <utility>

namespace vantrel {
namespace {

// The pipe through which the signals reach the loop: a signal handler may
// only do what is safe in it, and write() is.
int sessionEndPipe[2] = {-1, -1};

extern "C" void OnSessionEndSignal(int /*signal*/) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(sessionEndPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

TSessionEndSignals::TSessionEndSignals(std::function<void()> onEnd) {
  if (::pipe2(sessionEndPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(sessionEndPipe[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [onEnd = std::move(onEnd)] {
    char bytes[16];
    while (::read(sessionEndPipe[0], bytes, sizeof bytes) > 0) {
    }
    onEnd();
  });
  struct sigaction action {};
  action.sa_handler = OnSessionEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

TSessionEndSignals::~TSessionEndSignals() {
  if (!notifier_) return;
  signal(SIGTERM, SIG_DFL);
  signal(SIGHUP, SIG_DFL);
  notifier_.reset();
  ::close(sessionEndPipe[0]);
  ::close(sessionEndPipe[1]);
  sessionEndPipe[0] = sessionEndPipe[1] = -1;
}

}  // namespace vantrel
