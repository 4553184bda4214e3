// SPDX-License-Identifier: MIT
#include "win/main_form.h"

#include <algorithm>

#include "convert/errors.h"
#include "convert/version.h"
#include "win/application.h"
#include "win/control_ids.h"
#include "win/wide_text.h"

namespace vantrel {
namespace {

// Builds the main window from Win32 controls and connects its messages to a presenter. Messages
// enter through WindowProc, which finds the form in the window's user data and runs HandleMessage
// inside a message guard; a click on the button goes on to the presenter, which is given the form
// at construction. The controls have fixed pixel positions: extent_ is the area they need and
// scroll_ the offset already applied to them, and the scrolling methods keep the scroll bars in
// line with both. The fonts and the image list belong to the form and must outlive the window that
// draws with them.
constexpr wchar_t kClassName[] = L"TForm1";
constexpr int kOuterWidth = 411;
constexpr int kOuterHeight = 216;
constexpr int kGlyphSize = 16;
constexpr int kGlyphGap = 4;
constexpr wchar_t kGoCaption[] = L"Convert";

HFONT MakeFont(int height, int weight) {
  // A negative height asks for the height of the characters, not of the whole cell: 11 becomes
  // -11.
  return ::CreateFontW(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");
}

void RegisterFormClass(const TApplication& application, WNDPROC procedure) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = application.Instance();
  windowClass.hIcon = application.Icon();
  windowClass.hIconSm = application.SmallIcon();
  windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  // A system colour used as a class brush is passed as its index plus one, so that index 0 differs
  // from no brush.
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kClassName;
  WNDCLASSEXW existing{};
  // Registering the same name twice fails, so a class already registered for this instance is kept
  // as it is.
  if (::GetClassInfoExW(application.Instance(), kClassName, &existing)) return;
  if (::RegisterClassExW(&windowClass) == 0) throw Exception("Error creating window class");
}

std::wstring WindowText(HWND window) {
  // One character more than the reported length leaves room for the terminator; the text is then
  // cut to the count really copied, which also drops that terminator.
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// UTF-8 of a text typed in a control; a lone surrogate becomes U+FFFD.
std::string Utf8Text(const std::wstring& text) {
  // WideCharToMultiByte treats a length of 0 as an error, so empty text is answered here.
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // The first call just measures. As the length is given explicitly, no terminator is counted or
  // written.
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string bytes(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  if (n > 0)
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, bytes.data(), n, nullptr, nullptr);
  return bytes;
}

}  // namespace

TForm1::TForm1(TApplication& application)
    : OpenDialog1(TFileDialog::TKind::Open, L"Hex Files|*.hex", L"hex"),
      SaveDialog1(TFileDialog::TKind::Save, L"Text Files|*.txt", L"asm"),
      application_(application),
      presenter_(*this, application) {
  RegisterFormClass(application, WindowProc);
  // On a 1920 x 1080 screen this gives 754 and 432. The lower bound of 0 keeps the caption bar in
  // view on a screen smaller than the window.
  const int left = std::max(0, (::GetSystemMetrics(SM_CXSCREEN) - kOuterWidth) / 2);
  const int top = std::max(0, (::GetSystemMetrics(SM_CYSCREEN) - kOuterHeight) / 2);
  // The last argument, this, comes back in WM_NCCREATE, where WindowProc stores it. The
  // application window is the owner, so minimising that window hides this one too.
  window_ = ::CreateWindowExW(WS_EX_CONTROLPARENT, kClassName, L"Vantrel", WS_OVERLAPPEDWINDOW,
                              left, top, kOuterWidth, kOuterHeight, application.Handle(), nullptr,
                              application.Instance(), this);
  if (window_ == nullptr) throw Exception("Error creating window");
  ::SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(application.Icon()));
  ::SendMessageW(window_, WM_SETICON, ICON_SMALL,
                 reinterpret_cast<LPARAM>(application.SmallIcon()));

  // The fonts must exist before the controls, because AddControl hands them over as each control
  // is made.
  font_ = MakeFont(11, FW_NORMAL);
  headingFont_ = MakeFont(13, FW_BOLD);
  const HBITMAP glyphs = static_cast<HBITMAP>(
      ::LoadImageW(application.Instance(), L"CONVERTGLYPH", IMAGE_BITMAP, 0, 0, 0));
  glyph_ = ::ImageList_Create(kGlyphSize, kGlyphSize, ILC_COLOR24 | ILC_MASK, 2, 0);
  // The bitmap's olive is its transparent colour; the left image is the
  // normal glyph, the right one the disabled glyph.
  if (glyphs != nullptr && glyph_ != nullptr) ImageList_AddMasked(glyph_, glyphs, RGB(128, 128, 0));
  // The image list holds its own copy of the pixels, so the loaded bitmap can go.
  if (glyphs != nullptr) ::DeleteObject(glyphs);

  // Created in the tab order: z-order is the order Tab follows.
  const std::wstring notice = WideFromUtf8(std::string("Version ") + VANTREL_VERSION +
                                           " \xC2\xA9 " + VANTREL_COPYRIGHT_YEAR);
  Label1 = AddControl(L"STATIC", L"Convert an Intel Hex file to assembler data statements",
                      SS_LEFT | SS_NOPREFIX | WS_GROUP, 0, 8, 16, 372, 16, idLabel1, headingFont_);
  Label2 = AddControl(L"STATIC", L"Data Directive", SS_LEFT | SS_NOPREFIX, 0, 34, 49, 68, 13,
                      idLabel2, font_);
  txtDirective = AddControl(L"EDIT", L"DB", ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP | WS_GROUP,
                            WS_EX_CLIENTEDGE, 118, 47, 60, 21, idTxtDirective, font_);
  GoButton = AddControl(L"BUTTON", kGoCaption, BS_OWNERDRAW | WS_TABSTOP | WS_GROUP, 0, 295, 79, 75,
                        25, idGoButton, font_);
  radioDataType = AddControl(L"BUTTON", L"Data Format", BS_GROUPBOX | WS_GROUP, 0, 48, 80, 113, 69,
                             idRadioDataType, font_);
  // WS_GROUP here and on Label3 bounds the group to the two radio items, so the arrow keys and the
  // automatic unchecking stay within them. Both are children of the form, not of the group box,
  // hence the box's origin plus an offset: 48 + 8 and 80 + 14. The checked item alone has
  // WS_TABSTOP.
  radioItems_[0] = AddControl(L"BUTTON", L"0xFF", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 0,
                              48 + 8, 80 + 14, 103, 25, idRadioItem0, font_);
  radioItems_[1] = AddControl(L"BUTTON", L"0FFh", BS_AUTORADIOBUTTON, 0, 48 + 8, 80 + 39, 103, 25,
                              idRadioItem1, font_);
  Label3 = AddControl(L"STATIC", notice.c_str(), SS_LEFT | SS_NOPREFIX | WS_GROUP, 0, 269, 153, 108,
                      13, idLabel3, font_);
  // Labels take their final size before the loop below measures the controls.
  for (HWND label : {Label1, Label2, Label3})
    SizeLabel(label, label == Label1 ? headingFont_ : font_);
  ::SendMessageW(radioItems_[0], BM_SETCHECK, BST_CHECKED, 0);

  for (HWND child = ::GetWindow(window_, GW_CHILD); child != nullptr;
       child = ::GetWindow(child, GW_HWNDNEXT)) {
    RECT r;
    ::GetWindowRect(child, &r);
    ::MapWindowPoints(HWND_DESKTOP, window_, reinterpret_cast<POINT*>(&r), 2);
    // After the mapping, r is in client coordinates, so its right and bottom edges are the space
    // needed from the client origin. The button alone makes cx at least 295 + 75 = 370, and the
    // group box makes cy at least 80 + 69 = 149.
    extent_.cx = std::max<LONG>(extent_.cx, r.right);
    extent_.cy = std::max<LONG>(extent_.cy, r.bottom);
  }
  // The first activation thus puts the focus in the directive's box.
  lastFocus_ = txtDirective;
  UpdateScrollBars();
}

TForm1::~TForm1() {
  // The window goes first, and its controls with it, since they still refer to the fonts and the
  // image list freed below. Messages sent during the destruction still reach this form, whose
  // members are intact at this point.
  if (window_ != nullptr) ::DestroyWindow(window_);
  if (glyph_ != nullptr) ::ImageList_Destroy(glyph_);
  if (font_ != nullptr) ::DeleteObject(font_);
  if (headingFont_ != nullptr) ::DeleteObject(headingFont_);
}

HWND TForm1::AddControl(const wchar_t* className, const wchar_t* text, DWORD style, DWORD exStyle,
                        int left, int top, int width, int height, int id, HFONT font) {
  // For a child window the menu argument carries the control identifier.
  const HWND control = ::CreateWindowExW(
      exStyle, className, text, style | WS_CHILD | WS_VISIBLE, left, top, width, height, window_,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), application_.Instance(), nullptr);
  if (control == nullptr) throw Exception("Error creating window");
  ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return control;
}

// A label is as large as its text; its left and top edges stay.
void TForm1::SizeLabel(HWND label, HFONT font) {
  const std::wstring text = WindowText(label);
  const HDC dc = ::GetDC(label);
  // A fresh device context has the system font selected, so the label's own font must be selected
  // for the measurement, and the old one put back before the release.
  const HGDIOBJ old = ::SelectObject(dc, font);
  SIZE size{0, 0};
  ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  ::SelectObject(dc, old);
  ::ReleaseDC(label, dc);
  ::SetWindowPos(label, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
}

TFileChoice TForm1::ChooseInput() {
  TFileChoice choice;
  // After a cancel or a failure of the dialog the choice goes back as it was constructed.
  if (OpenDialog1.Execute(window_)) {
    choice.outcome = TFileChoice::TOutcome::Chosen;
    choice.path = NameFromWide(OpenDialog1.FileName);
  }
  return choice;
}

void TForm1::ProposeInput(const std::string& path) {
  OpenDialog1.FileName = WideFromUtf8(path);
}

TFileChoice TForm1::ChooseOutput(const std::string& proposal) {
  // The dialog object keeps the name from its last run, so the proposal replaces it each time.
  SaveDialog1.FileName = WideFromUtf8(proposal);
  TFileChoice choice;
  if (SaveDialog1.Execute(window_)) {
    choice.outcome = TFileChoice::TOutcome::Chosen;
    choice.path = NameFromWide(SaveDialog1.FileName);
  }
  return choice;
}

std::string TForm1::DirectiveText() {
  return Utf8Text(WindowText(txtDirective));
}

// Gives 0 for the item "0xFF", 1 for "0FFh" and -1 if neither is checked.
int TForm1::DataFormatIndex() {
  for (int i = 0; i < 2; ++i) {
    if (::SendMessageW(radioItems_[i], BM_GETCHECK, 0, 0) == BST_CHECKED) return i;
  }
  return -1;
}

void TForm1::ShowNotice(const std::string& text, TNoticeKind kind) {
  const bool warning = kind == nkWarning;
  ::MessageBoxW(window_, VisibleWide(text).c_str(), warning ? L"Warning" : L"Information",
                MB_OK | (warning ? MB_ICONWARNING : MB_ICONINFORMATION));
}

// The run happens inside the click: no message is taken until it ends.
void TForm1::RunBlockingWork(const std::function<void()>& work) {
  work();
}

void TForm1::GoButtonClick(HWND) {
  presenter_.Click();
}

LRESULT CALLBACK TForm1::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_NCCREATE brings the pointer given to CreateWindowExW; storing it here links the window to
  // its form for later messages.
  if (message == WM_NCCREATE) {
    auto* created = reinterpret_cast<CREATESTRUCTW*>(lParam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created->lpCreateParams));
  }
  auto* form = reinterpret_cast<TForm1*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  // Some messages come before WM_NCCREATE, when no pointer is stored, and others while
  // CreateWindowExW has not yet returned, when window_ is not set. Both get the default handling,
  // so HandleMessage can rely on window_.
  if (form == nullptr || form->window_ != window) {
    return ::DefWindowProcW(window, message, wParam, lParam);
  }
  LRESULT result = 0;
  // An exception must not travel through the system's frames that called this procedure. If the
  // handler throws, result keeps its 0.
  MessageGuard(form->application_, [&] { result = form->HandleMessage(message, wParam, lParam); });
  return result;
}

LRESULT TForm1::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND: {
      const HWND control = reinterpret_cast<HWND>(lParam);
      if (control == GoButton && HIWORD(wParam) == BN_CLICKED) {
        GoButtonClick(GoButton);
      } else if ((control == radioItems_[0] || control == radioItems_[1]) &&
                 HIWORD(wParam) == BN_CLICKED) {
        // Tab into the group goes to the checked item.
        for (HWND item : radioItems_) {
          // WS_TABSTOP moves to the item clicked and is taken from the other one.
          const LONG_PTR style = ::GetWindowLongPtrW(item, GWL_STYLE);
          ::SetWindowLongPtrW(item, GWL_STYLE,
                              item == control ? style | WS_TABSTOP : style & ~WS_TABSTOP);
        }
      }
      // IDOK and IDCANCEL, from Enter and Escape, start nothing.
      return 0;
    }
    case WM_DRAWITEM: {
      const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      // Leaving the switch passes the message on to DefWindowProcW.
      if (item.hwndItem != GoButton) break;
      DrawGoButton(item);
      return TRUE;
    }
    case WM_PRINTCLIENT: {
      // The themed group box and radio buttons draw the window's background
      // under them through this message.
      RECT client;
      ::GetClientRect(window_, &client);
      ::FillRect(reinterpret_cast<HDC>(wParam), &client, ::GetSysColorBrush(COLOR_BTNFACE));
      return 0;
    }
    // Returning 0 keeps DefWindowProcW from destroying the window at once.
    case WM_CLOSE:
      // The main form's close ends the program; the window stays until the
      // clean-up destroys it.
      application_.RequestQuit();
      return 0;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of the command itself, so they are masked off before
      // comparing. The application window is minimised in place of this one, which it owns and
      // which disappears with it.
      if ((wParam & 0xFFF0) == SC_MINIMIZE) {
        ::ShowWindow(application_.Handle(), SW_MINIMIZE);
        return 0;
      }
      break;
    case WM_ACTIVATE:
      // The high word tells whether the window is minimised; focus is then left to the default
      // handling.
      if (HIWORD(wParam) != 0) break;  // minimised
      Activated(LOWORD(wParam) != WA_INACTIVE);
      return 0;
    case WM_SETFOCUS:
      // Focus given to the form itself is passed on to the control that had it last.
      if (lastFocus_ != nullptr) ::SetFocus(lastFocus_);
      return 0;
    // A scroll bar that appears or goes changes the client area, which brings a further WM_SIZE
    // and a new calculation with the new size.
    case WM_SIZE:
      UpdateScrollBars();
      return 0;
    case WM_HSCROLL:
      Scroll(SB_HORZ, LOWORD(wParam));
      return 0;
    case WM_VSCROLL:
      Scroll(SB_VERT, LOWORD(wParam));
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(window_, message, wParam, lParam);
}

// The focus leaves with the window and comes back to the same control; the
// directive's text is selected when the focus comes back to it.
void TForm1::Activated(bool active) {
  // The focus is noted if it is on a control of this window; otherwise the earlier note stands.
  if (!active) {
    const HWND focus = ::GetFocus();
    if (focus != nullptr && ::IsChild(window_, focus)) lastFocus_ = focus;
    return;
  }
  const HWND target = lastFocus_ != nullptr && ::IsWindow(lastFocus_) ? lastFocus_ : txtDirective;
  ::SetFocus(target);
  if (target == txtDirective) ::SendMessageW(txtDirective, EM_SETSEL, 0, -1);
}

void TForm1::DrawGoButton(const DRAWITEMSTRUCT& item) {
  const HDC dc = item.hDC;
  RECT face = item.rcItem;
  const bool pressed = (item.itemState & ODS_SELECTED) != 0;
  const bool disabled = (item.itemState & ODS_DISABLED) != 0;
  ::DrawFrameControl(dc, &face, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));
  const HGDIOBJ old = ::SelectObject(dc, font_);
  SIZE text{0, 0};
  ::GetTextExtentPoint32W(dc, kGoCaption, static_cast<int>(std::size(kGoCaption) - 1), &text);
  // A pressed button draws its glyph and caption one pixel further right and down.
  const int shift = pressed ? 1 : 0;
  const int width = item.rcItem.right - item.rcItem.left;
  const int height = item.rcItem.bottom - item.rcItem.top;
  // Glyph, gap and caption are centred as one block: on a button 75 wide with a caption 40 wide,
  // (75 - 60) / 2 puts the glyph at 7 and the caption at 7 + 16 + 4 = 27.
  const int left = item.rcItem.left + (width - (kGlyphSize + kGlyphGap + text.cx)) / 2 + shift;
  ::ImageList_Draw(glyph_, disabled ? 1 : 0, dc, left,
                   item.rcItem.top + (height - kGlyphSize) / 2 + shift, ILD_TRANSPARENT);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ::GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
  ::TextOutW(dc, left + kGlyphSize + kGlyphGap, item.rcItem.top + (height - text.cy) / 2 + shift,
             kGoCaption, static_cast<int>(std::size(kGoCaption) - 1));
  ::SelectObject(dc, old);
  if ((item.itemState & ODS_FOCUS) != 0) {
    RECT focus = item.rcItem;
    ::InflateRect(&focus, -4, -4);
    ::DrawFocusRect(dc, &focus);
  }
}

// The scroll bars show while the client area is smaller than the controls'.
void TForm1::UpdateScrollBars() {
  RECT client;
  ::GetClientRect(window_, &client);
  // The furthest useful offset: controls 380 wide in a client area of 300 allow 80, and 0 once
  // they all fit.
  const int maxX = std::max<int>(0, extent_.cx - client.right);
  const int maxY = std::max<int>(0, extent_.cy - client.bottom);
  // When the window grows, the old offset can exceed the new limit. With an offset of 80 and a
  // client area widened from 300 to 350, the limit is 30 and the controls move back by 50.
  if (scroll_.x > maxX || scroll_.y > maxY) {
    ScrollTo(std::min<int>(scroll_.x, maxX), std::min<int>(scroll_.y, maxY));
  }
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  // The range includes its last value, hence the minus 1. Windows hides the bar once the page
  // covers the whole range, so a client area of 380 needs none for an extent of 380.
  info.nMax = extent_.cx - 1;
  info.nPage = static_cast<UINT>(client.right);
  info.nPos = scroll_.x;
  ::SetScrollInfo(window_, SB_HORZ, &info, TRUE);
  info.nMax = extent_.cy - 1;
  info.nPage = static_cast<UINT>(client.bottom);
  info.nPos = scroll_.y;
  ::SetScrollInfo(window_, SB_VERT, &info, TRUE);
}

void TForm1::Scroll(int bar, WORD request) {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  // SIF_ALL also fetches nTrackPos, the thumb's position while it is dragged, in full 32 bits; the
  // message itself carries just 16.
  info.fMask = SIF_ALL;
  ::GetScrollInfo(window_, bar, &info);
  int position = info.nPos;
  const int page = static_cast<int>(info.nPage);
  switch (request) {
    case SB_LINEUP:
      position -= 8;
      break;
    case SB_LINEDOWN:
      position += 8;
      break;
    case SB_PAGEUP:
      position -= page;
      break;
    case SB_PAGEDOWN:
      position += page;
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      position = info.nTrackPos;
      break;
    case SB_TOP:
      position = info.nMin;
      break;
    case SB_BOTTOM:
      position = info.nMax;
      break;
    // Other requests, such as the end of a scroll, move nothing.
    default:
      return;
  }
  // The limit equals the one in UpdateScrollBars: nMax 379 and a page of 300 give 80, to which
  // SB_BOTTOM's 379 is cut. The inner max keeps the upper bound from falling below 0, which
  // std::clamp does not allow.
  position = std::clamp(position, 0, std::max(0, info.nMax + 1 - page));
  if (bar == SB_HORZ) {
    ScrollTo(position, scroll_.y);
  } else {
    ScrollTo(scroll_.x, position);
  }
  ::SetScrollPos(window_, bar, position, TRUE);
}

void TForm1::ScrollTo(int x, int y) {
  // Old minus new, as the content moves against the offset: going from 0 to 80 gives -80 and
  // shifts the controls left. The bars are not touched here; callers set their positions
  // afterwards.
  const int dx = scroll_.x - x;
  const int dy = scroll_.y - y;
  scroll_ = {x, y};
  if (dx != 0 || dy != 0) {
    ::ScrollWindowEx(window_, dx, dy, nullptr, nullptr, nullptr, nullptr,
                     SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
  }
}

}  // namespace vantrel
