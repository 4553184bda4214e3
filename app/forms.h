// SPDX-License-Identifier: MIT
// TForm, the base of the program's windows: a top-level window whose controls
// stand at fixed positions in a client area, as the window's design puts
// them; and the one font of the program's windows.
#ifndef VANTREL_APP_FORMS_H_
#define VANTREL_APP_FORMS_H_

#include <QFont>
#include <QMargins>
#include <QSize>
#include <QWidget>
#include <functional>

#include "app/placement.h"

class QScrollArea;

namespace vantrel {

// The one font of the program's windows, dialogs and boxes: "MS Sans Serif"
// at 8 points. Where that face is missing, one of the same widths stands in
// for it (Liberation Sans, Arimo, Arial, Helvetica), so that the designs'
// texts fit; a TForm installs that substitution before its design is loaded.
QFont ProgramFont();

// A derived class loads its design into Client() and then calls
// DesignLoaded(). From then on:
//   - the window's caption and font are those of the design's top widget, and
//     the design's size of that widget is the window's outer size, frame
//     included (the design's position is not used);
//   - every label sizes itself to its text, keeping its left and top edges;
//   - controls keep their positions and sizes whatever the window's size, and
//     scroll bars appear when the client area is smaller than what they cover;
//   - the first showing centres the window on its screen, never at a negative
//     position, and gives it the designed outer size once the desktop has told
//     the frame's size (a desktop without frames gets that size as the client).
class TForm : public QWidget {
  Q_OBJECT

 public:
  explicit TForm(QWidget* parent = nullptr);
  ~TForm() override;

  // The widget the design's controls are placed in.
  QWidget* Client() const noexcept { return client_; }

  // Closing the window, by any means, hides it, unless a handler is set: then
  // the close is refused, the window stays, and the handler runs instead,
  // inside the message guard (message_guard.h); a handler that throws has its
  // exception reported, and the window hides after all. The application
  // gives its main form one (application.h).
  void SetCloseHandler(std::function<void()> handler);

 protected:
  // The design is in Client(): the rules above apply from now on.
  void DesignLoaded();

  void setVisible(bool visible) override;
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void PlaceFirstTime();
  void FitOuterSize();

  // First: creating the scroll area below already sends events to event().
  bool placed_ = false;
  TFrameWait frame_;  // for the desktop's frame, when the first placement had none
  QScrollArea* scrollArea_;
  QWidget* client_;
  QSize designOuterSize_;
  std::function<void()> closeHandler_;
  // The frame margins the outer size was last fitted to, and the size set then;
  // a size other than that one means the user has resized the window.
  QMargins fittedMargins_;
  QSize fittedSize_;
};

}  // namespace vantrel

#endif  // VANTREL_APP_FORMS_H_
