// SPDX-License-Identifier: MIT
// The controls of the main window that differ from Qt's own, placed by the
// window's design file.
#ifndef VANTREL_UI_CONTROLS_H_
#define VANTREL_UI_CONTROLS_H_

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace vantrel {

// A single-line edit box that selects its whole text whenever it gets the
// focus from the keyboard or from its window's activation; a mouse click
// places the caret and selects nothing.
class TEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TEdit(QWidget* parent = nullptr);

 protected:
  void focusInEvent(QFocusEvent* event) override;
};

// A push button with a 16 x 16 glyph left of its caption, 4 pixels apart, the
// pair centred on the face; while the button is held down both move one pixel
// right and one down. The glyph's Disabled image is used while the button is
// disabled.
class TBitBtn : public QPushButton {
  Q_OBJECT

 public:
  explicit TBitBtn(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A radio button that a click anywhere in its rectangle selects, not only on
// its mark and text.
class TRadioButton : public QRadioButton {
  Q_OBJECT

 public:
  explicit TRadioButton(QWidget* parent = nullptr);

 protected:
  bool hitButton(const QPoint& pos) const override;
};

// A group box with its title in the frame's top edge, whatever the style, so
// that items placed just below the top edge stay inside the frame. Its radio
// buttons, in the order of their creation, are its items.
class TRadioGroup : public QGroupBox {
  Q_OBJECT

 public:
  explicit TRadioGroup(QWidget* parent = nullptr);

  // The index of the checked item, or -1 when none is checked.
  int ItemIndex() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace vantrel

#endif  // VANTREL_UI_CONTROLS_H_
