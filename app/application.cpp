#include "app/application.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QSocketNotifier>
#include <QStyle>
#include <QWidget>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "app/default_title.h"

namespace vantrel {

TApplication* Application = nullptr;

namespace {

std::vector<TExitProc>& ExitProcs() {
  static std::vector<TExitProc> procs;
  return procs;
}

// Qt's own application object; a request to quit the whole application (the
// session manager's, or quit() from anywhere) ends the session at once
// instead of closing the windows one by one.
class TQtApplication : public QApplication {
 public:
  TQtApplication(int& argc, char** argv, TApplication& owner)
      : QApplication(argc, argv), owner_(owner) {}

 protected:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::Quit) {
      owner_.EndSession();
      return true;
    }
    return QApplication::event(event);
  }

 private:
  TApplication& owner_;
};

// While Qt starts, its messages are held back; a fatal one means that no
// display could be opened, and ends the program with one line.
QtMessageHandler defaultHandler = nullptr;
const char* startingProgram = "";
std::vector<std::pair<QtMsgType, QString>> heldMessages;

void StartupMessageHandler(QtMsgType type, const QMessageLogContext& /*context*/,
                           const QString& message) {
  if (type != QtFatalMsg) {
    heldMessages.emplace_back(type, message);
    return;
  }
  const QString reason = heldMessages.empty() ? message.section(QLatin1Char('\n'), 0, 0).trimmed()
                                              : heldMessages.front().second.trimmed();
  std::fprintf(stderr, "%s: no display could be opened (%s); set DISPLAY or QT_QPA_PLATFORM\n",
               startingProgram, reason.toLocal8Bit().constData());
  std::fflush(stderr);
  std::_Exit(1);
}

// The pipe through which SIGTERM and SIGHUP reach the loop.
int sessionEndPipe[2] = {-1, -1};

extern "C" void OnSessionEndSignal(int /*signal*/) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(sessionEndPipe[1], &byte, 1);
  errno = saved;
}

QIcon MainIcon(const QApplication& application, const QImage& image) {
  QIcon icon(QPixmap::fromImage(image));
  if (icon.isNull()) {
    icon = QIcon::fromTheme(QStringLiteral("application-x-executable"),
                            application.style()->standardIcon(QStyle::SP_DesktopIcon));
  }
  return icon;
}

}  // namespace

QWidget* ActiveOrMainForm() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  return Application ? Application->MainForm() : nullptr;
}

int ExecModal(QDialog& dialog) {
  const QPointer<QWidget> active = ActiveOrMainForm();
  const int result = dialog.exec();
  if (active) active->activateWindow();
  return result;
}

void AddExitProc(TExitProc proc) {
  ExitProcs().push_back(std::move(proc));
}

void RunExitProcs() noexcept {
  auto& procs = ExitProcs();
  while (!procs.empty()) {
    TExitProc proc = std::move(procs.back());
    procs.pop_back();
    try {
      proc();
    } catch (...) {
      // A clean-up step that fails leaves the others to run.
    }
  }
}

TApplication::TApplication(const char* argv0, const QImage& mainIcon) {
  const char* name = std::strrchr(argv0, '/');
  startingProgram = name ? name + 1 : argv0;
  argv0_.assign(argv0, argv0 + std::strlen(argv0) + 1);
  argv_[0] = argv0_.data();

  defaultHandler = qInstallMessageHandler(StartupMessageHandler);
  qt_ = std::make_unique<TQtApplication>(argc_, argv_, *this);
  qInstallMessageHandler(defaultHandler);
  for (const auto& [type, message] : std::exchange(heldMessages, {})) {
    defaultHandler(type, QMessageLogContext(), message);
  }

  Application = this;
  const QString title = DefaultTitle(ExecutablePath());
  QCoreApplication::setApplicationName(title);
  QGuiApplication::setDesktopFileName(title);
  QGuiApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(MainIcon(*qt_, mainIcon));
  QApplication::setFont(ProgramFont());

  if (::pipe2(sessionEndPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
    sessionEnd_ = std::make_unique<QSocketNotifier>(sessionEndPipe[0], QSocketNotifier::Read);
    QObject::connect(sessionEnd_.get(), &QSocketNotifier::activated, [this] {
      char bytes[16];
      while (::read(sessionEndPipe[0], bytes, sizeof bytes) > 0) {
      }
      EndSession();
    });
    struct sigaction action {};
    action.sa_handler = OnSessionEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
  }
}

TApplication::~TApplication() {
  if (sessionEnd_) {
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    sessionEnd_.reset();
    ::close(sessionEndPipe[0]);
    ::close(sessionEndPipe[1]);
    sessionEndPipe[0] = sessionEndPipe[1] = -1;
  }
  EndOfRun();  // owned forms still there if the loop never ran
  Application = nullptr;
  qt_.reset();
}

QString TApplication::Title() const {
  return QCoreApplication::applicationName();
}

void TApplication::Adopt(QWidget* component, bool isForm, std::function<void()> forget) {
  components_.push_back({component, std::move(forget)});
  if (!mainForm_ && isForm) {
    component->winId();  // the window exists from now on, still hidden
    // Task bars that label a window by its icon text read the title there.
    component->setWindowIconText(Title());
    mainForm_ = component;
  }
}

void TApplication::RunMessageLoop() {
  AddExitProc([this] { EndOfRun(); });
  if (!mainForm_) return;
  mainForm_->show();
  if (!terminated_) QApplication::exec();
  terminated_ = true;
}

void TApplication::RequestQuit() {
  QMetaObject::invokeMethod(
      qt_.get(),
      [this] {
        terminated_ = true;
        QCoreApplication::exit(0);
      },
      Qt::QueuedConnection);
}

void TApplication::EndSession() {
  terminated_ = true;
  QCoreApplication::exit(0);
}

void TApplication::EndOfRun() noexcept {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window != mainForm_ && window->isVisible()) window->hide();
  }
  while (!components_.empty()) {
    TComponent component = std::move(components_.back());
    components_.pop_back();
    if (component.widget == mainForm_) mainForm_ = nullptr;
    delete component.widget;
    component.forget();
  }
}

}  // namespace vantrel
