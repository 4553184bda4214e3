// The end of the desktop session by signal: SIGTERM and SIGHUP.
//
// While a TSessionEndSignals exists, either signal makes the event loop of the
// thread that created it call onEnd() once the loop gets to it; the signal
// handler itself only writes a byte to a pipe. Signals that arrive together
// may give one call. onEnd must not throw: Qt calls it. If the pipe cannot be
// made, both signals keep the action they had; otherwise destroying the
// object gives both their default action again. Needs a QCoreApplication;
// one object at a time.
#ifndef VANTREL_APP_SESSION_END_H_
#define VANTREL_APP_SESSION_END_H_

#include <functional>
#include <memory>

class QSocketNotifier;

namespace vantrel {

class TSessionEndSignals {
 public:
  explicit TSessionEndSignals(std::function<void()> onEnd);
  ~TSessionEndSignals();
  TSessionEndSignals(const TSessionEndSignals&) = delete;
  TSessionEndSignals& operator=(const TSessionEndSignals&) = delete;

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace vantrel

#endif  // VANTREL_APP_SESSION_END_H_
