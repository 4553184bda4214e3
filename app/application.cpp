// SPDX-License-Identifier: MIT
#include "app/application.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QStyle>
#include <QWidget>
#include <cstring>
#include <utility>

#include "app/default_title.h"
#include "app/forms.h"
#include "app/modal.h"
#include "app/session_end.h"
#include "app/startup_messages.h"
#include "app/toolkit_free/exit_procs.h"

namespace vantrel {

TApplication* Application = nullptr;

namespace {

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

QIcon MainIcon(const QApplication& application, const QImage& image) {
  QIcon icon(QPixmap::fromImage(image));
  if (icon.isNull()) {
    icon = QIcon::fromTheme(QStringLiteral("application-x-executable"),
                            application.style()->standardIcon(QStyle::SP_DesktopIcon));
  }
  return icon;
}

}  // namespace

TApplication::TApplication(const char* argv0, const QImage& mainIcon) {
  argv0_.assign(argv0, argv0 + std::strlen(argv0) + 1);
  argv_[0] = argv0_.data();

  HoldStartupMessages(argv0);
  qt_ = std::make_unique<TQtApplication>(argc_, argv_, *this);
  ReleaseStartupMessages();

  Application = this;
  const QString title = DefaultTitle(ExecutablePath());
  QCoreApplication::setApplicationName(title);
  QGuiApplication::setDesktopFileName(title);
  QGuiApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(MainIcon(*qt_, mainIcon));
  QApplication::setFont(ProgramFont());

  sessionEnd_ = std::make_unique<TSessionEndSignals>([this] { EndSession(); });
}

TApplication::~TApplication() {
  sessionEnd_.reset();
  EndOfRun();  // owned forms still there if the loop never ran
  Application = nullptr;
  qt_.reset();
}

QString TApplication::Title() const {
  return QCoreApplication::applicationName();
}

void TApplication::Adopt(QWidget* component, std::function<void()> forget) {
  components_.push_back({component, std::move(forget)});
  TForm* form = qobject_cast<TForm*>(component);
  if (!mainForm_ && form) {
    form->winId();  // the window exists from now on, still hidden
    // Task bars that label a window by its icon text read the title there.
    form->setWindowIconText(Title());
    form->SetCloseHandler([this] { RequestQuit(); });
    mainForm_ = form;
    SetMainForm(form);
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
    if (component.widget == mainForm_) {
      mainForm_ = nullptr;
      SetMainForm(nullptr);
    }
    delete component.widget;
    component.forget();
  }
}

}  // namespace vantrel
