// SPDX-License-Identifier: MIT
// The main window on Win32, Form1: its controls, dialogs and notice boxes, as
// a TWindowView (app/toolkit_free/window_presenter.h) whose flow the
// presenter runs, the same flow as the Qt window's.
//
// TForm1(application) creates the window hidden, of class "TForm1", owned by
// the application window (so that it has no task bar entry of its own):
// caption "Vantrel", outer size 411 x 216 placed at ((screen width - 411) / 2,
// (screen height - 216) / 2), each raised to 0 where negative; sizeable
// frame, minimise and maximise boxes; button-face background; MAINICON. Its
// controls, in client coordinates: Label1 (8, 16) in "MS Sans Serif" 13
// pixels bold; Label2 (34, 49); txtDirective (118, 47) 60 x 21, "DB";
// GoButton (295, 79) 75 x 25, the Convert glyph left of "Convert"; the group
// radioDataType (48, 80) 113 x 69, "Data Format", with items "0xFF" (checked)
// and "0FFh" at (8, 14) and (8, 39) in it, 103 x 25 each; Label3 (269, 153),
// the version and copyright. All but Label1 in "MS Sans Serif" 11 pixels.
// Labels are as wide and high as their texts. The tab order is
// txtDirective, GoButton, the checked item; a keyboard focus on txtDirective,
// by Tab or by the window's activation, selects its text. When the client
// area is smaller than the controls, scroll bars scroll them.
//
// A click of GoButton runs the presenter's Click. Closing the window asks the
// application to quit; minimising it minimises the application window, whose
// restoring brings it back with the focus where it was. Enter and Escape
// start nothing. Raises Exception "Error creating window" when the system
// refuses a window.
#ifndef VANTREL_WIN_MAIN_FORM_H_
#define VANTREL_WIN_MAIN_FORM_H_

#include <windows.h>
// commctrl.h needs windows.h first.
#include <commctrl.h>

#include <string>

#include "app/toolkit_free/window_presenter.h"
#include "win/file_dialog.h"

namespace vantrel {

class TApplication;

class TForm1 final : public TWindowView {
 public:
  explicit TForm1(TApplication& application);
  ~TForm1();
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  HWND Handle() const noexcept { return window_; }

  TFileChoice ChooseInput() override;
  void ProposeInput(const std::string& path) override;
  TFileChoice ChooseOutput(const std::string& proposal) override;
  std::string DirectiveText() override;
  int DataFormatIndex() override;
  void ShowNotice(const std::string& text, TNoticeKind kind) override;
  void RunBlockingWork(const std::function<void()>& work) override;

  // The components, in the order of the form's design.
  HWND GoButton = nullptr;
  TFileDialog OpenDialog1;
  TFileDialog SaveDialog1;
  HWND Label1 = nullptr;
  HWND txtDirective = nullptr;
  HWND Label2 = nullptr;
  HWND Label3 = nullptr;
  HWND radioDataType = nullptr;

 private:
  void GoButtonClick(HWND sender);
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  HWND AddControl(const wchar_t* className, const wchar_t* text, DWORD style, DWORD exStyle,
                  int left, int top, int width, int height, int id, HFONT font);
  void SizeLabel(HWND label, HFONT font);
  void DrawGoButton(const DRAWITEMSTRUCT& item);
  void UpdateScrollBars();
  void Scroll(int bar, WORD request);
  void ScrollTo(int x, int y);
  void Activated(bool active);

  TApplication& application_;
  TWindowPresenter presenter_;
  HWND window_ = nullptr;
  HWND radioItems_[2] = {nullptr, nullptr};
  HFONT font_ = nullptr;
  HFONT headingFont_ = nullptr;
  HIMAGELIST glyph_ = nullptr;
  HWND lastFocus_ = nullptr;
  SIZE extent_{0, 0};  // the area the controls cover, from the client's origin
  POINT scroll_{0, 0};
};

}  // namespace vantrel

#endif  // VANTREL_WIN_MAIN_FORM_H_
