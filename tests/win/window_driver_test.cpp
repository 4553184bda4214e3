// SPDX-License-Identifier: MIT
// vantrel.exe driven from outside, as a user would: a Windows program, run
// under wine on an X display with a window manager, that starts the window
// program, finds its windows by class and owner process, clicks with
// BM_CLICK, types into the dialogs with WM_SETTEXT, confirms them with IDOK,
// reads and closes the boxes, and checks what came of it: the controls, the
// window's size and place, the conversion through both dialogs against the
// command line's bytes, each warning, the error box and its modality, the
// exit status. Each test starts its own vantrel.exe in a folder of its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "convert/version.h"
#include "win/control_ids.h"
#include "win/default_title.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;

// The build's Unix paths, as wine shows them: drive Z: is the root.
std::wstring WinePath(const char* unixPath) {
  std::wstring path = L"Z:";
  for (const char* c = unixPath; *c != '\0'; ++c)
    path += *c == '/' ? L'\\' : wchar_t(*c);
  return path;
}

const std::wstring kWindowExe = WinePath(VANTREL_WINDOW_EXE);
const std::wstring kProbeExe = WinePath(VANTREL_WINDOW_PROBE_EXE);
const std::wstring kConvertExe = WinePath(VANTREL_CONVERT_EXE);

// Dialog controls of comdlg32: the file name box (a combo box with an edit
// in it, or an edit), the read-only check box.
constexpr int kFileNameCombo = 0x47C;
constexpr int kFileNameEdit = 0x480;
constexpr int kReadOnlyBox = 0x410;
constexpr int kFolderCombo = 0x471;  // "Look in", the folder shown
constexpr int kFileTypeCombo = 0x470;

std::wstring Text(HWND window) {
  wchar_t buffer[1024] = {};
  ::SendMessageW(window, WM_GETTEXT, std::size(buffer), reinterpret_cast<LPARAM>(buffer));
  return buffer;
}

std::wstring ClassOf(HWND window) {
  wchar_t buffer[256] = {};
  ::GetClassNameW(window, buffer, static_cast<int>(std::size(buffer)));
  return buffer;
}

std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text)
    out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// Waits up to 20 s for `found` to give a window.
HWND WaitFor(const std::function<HWND()>& found) {
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < end) {
    if (HWND window = found()) return window;
    std::this_thread::sleep_for(50ms);
  }
  return nullptr;
}

std::vector<char> ReadBytes(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
  std::ofstream out(path.c_str(), std::ios::binary);
  out << bytes;
}

void RemoveTree(const std::wstring& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

bool Exists(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

constexpr char kInput[] =
    ":020000040000FA\r\n"
    ":100000003E01D380C30001AA550FF0123456789AEE\r\n"
    ":10001000210080060A7E23D3812710FAC900000040\r\n"
    ":0F00200056616E7472656C2073616D706C650053\r\n"
    ":00000001FF\r\n";

// Starts `exe` with `commandLine` in `folder`. Wine can lose a new process as
// it starts, before any of its code runs (cmake/wine-run.sh tells how):
// CreateProcessW then fails with ERROR_INTERNAL_ERROR, the process having
// ended without a status. That start, and only that, is made again, at most
// twice, each noted on standard error.
bool StartProcess(const std::wstring& exe, std::wstring commandLine, const std::wstring& folder,
                  DWORD flags, PROCESS_INFORMATION* process) {
  for (int attempt = 1;; ++attempt) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (::CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, flags, nullptr,
                         folder.c_str(), &startup, process)) {
      return true;
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_INTERNAL_ERROR || attempt == 3) {
      ADD_FAILURE() << "cannot start " << Narrow(exe) << ": " << error;
      return false;
    }
    std::fprintf(stderr, "note: %s was lost as it started (error %lu); starting it again\n",
                 Narrow(exe).c_str(), static_cast<unsigned long>(error));
  }
}

// One run of a program of this build, and the windows of its process.
class Program {
 public:
  explicit Program(const std::wstring& exe, const std::wstring& folder) {
    StartProcess(exe, L"\"" + exe + L"\"", folder, 0, &process_);
  }
  ~Program() {
    if (process_.hProcess == nullptr) return;
    if (::WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
      ::TerminateProcess(process_.hProcess, 99);
      ::WaitForSingleObject(process_.hProcess, 10000);
    }
    ::CloseHandle(process_.hThread);
    ::CloseHandle(process_.hProcess);
  }

  DWORD ThreadId() const { return process_.dwThreadId; }

  // The visible top-level window of this process of class `className`
  // (and caption `caption` when given).
  HWND Find(const std::wstring& className, const wchar_t* caption = nullptr) const {
    struct Search {
      DWORD pid;
      const std::wstring* className;
      const wchar_t* caption;
      HWND found;
    } search{process_.dwProcessId, &className, caption, nullptr};
    ::EnumWindows(
        [](HWND window, LPARAM parameter) CALLBACK -> BOOL {
          auto& s = *reinterpret_cast<Search*>(parameter);
          DWORD pid = 0;
          ::GetWindowThreadProcessId(window, &pid);
          if (pid != s.pid || !::IsWindowVisible(window) || ClassOf(window) != *s.className)
            return TRUE;
          if (s.caption != nullptr && Text(window) != s.caption) return TRUE;
          s.found = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }
  HWND WaitFor(const std::wstring& className, const wchar_t* caption = nullptr) const {
    return vantrel::WaitFor([&] { return Find(className, caption); });
  }
  // The application window, which exists hidden from the screen (0 x 0).
  HWND ApplicationWindow() const {
    return vantrel::WaitFor([&] {
      HWND window = nullptr;
      while ((window = ::FindWindowExW(nullptr, window, L"TApplication", nullptr)) != nullptr) {
        DWORD pid = 0;
        ::GetWindowThreadProcessId(window, &pid);
        if (pid == process_.dwProcessId) return window;
      }
      return HWND{};
    });
  }

  // The exit code once the process has ended within 20 s; -1 if it has not.
  long ExitCode() const {
    if (::WaitForSingleObject(process_.hProcess, 20000) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    ::GetExitCodeProcess(process_.hProcess, &code);
    return static_cast<long>(code);
  }

 private:
  PROCESS_INFORMATION process_{};
};

// A box (MessageBoxW): its caption and its text, which is the text of the
// static control that has some; closed with its OK button.
struct TBox {
  std::wstring caption;
  std::wstring text;
};

TBox ReadBox(HWND box) {
  TBox read{Text(box), L""};
  for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (ClassOf(child) == L"Static" && !Text(child).empty()) read.text = Text(child);
  }
  return read;
}

void ClickOk(HWND box) {
  ::PostMessageW(::GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
}

// The edit box of the file name, at any depth in the name's combo box.
HWND FileNameBox(HWND dialog) {
  struct Search {
    HWND combo;
    HWND edit;
  } search{::GetDlgItem(dialog, kFileNameCombo), nullptr};
  if (search.combo == nullptr) return ::GetDlgItem(dialog, kFileNameEdit);
  ::EnumChildWindows(
      search.combo,
      [](HWND window, LPARAM parameter) CALLBACK -> BOOL {
        if (ClassOf(window) != L"Edit") return TRUE;
        reinterpret_cast<Search*>(parameter)->edit = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.edit != nullptr ? search.edit : search.combo;
}

// Types `name` into a file dialog and confirms it.
void Confirm(HWND dialog, const std::wstring& name) {
  ::SendMessageW(FileNameBox(dialog), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()));
  ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
}

void Cancel(HWND dialog) {
  ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t display[256];
    if (::GetEnvironmentVariableW(L"DISPLAY", display, 256) == 0) {
      GTEST_SKIP() << "no X display (DISPLAY) to run the window on";
    }
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = std::wstring(temp) + L"vantrel-window-" +
              std::wstring(info->name(), info->name() + std::strlen(info->name()));
    RemoveTree(folder_);
    ::CreateDirectoryW(folder_.c_str(), nullptr);
    input_ = folder_ + L"\\blink.hex";
    WriteBytes(input_, kInput);
  }
  void TearDown() override {
    if (!HasFailure()) RemoveTree(folder_);
  }

  // Starts vantrel.exe and waits for its main window.
  void Start() {
    program_ = std::make_unique<Program>(kWindowExe, folder_);
    form_ = program_->WaitFor(L"TForm1");
    ASSERT_NE(form_, nullptr) << "no main window";
  }
  HWND Control(int id) const { return ::GetDlgItem(form_, id); }
  std::wstring FolderName() const { return folder_.substr(folder_.find_last_of(L'\\') + 1); }
  void ClickConvert() { ::PostMessageW(Control(idGoButton), BM_CLICK, 0, 0); }
  HWND WaitForDialog(const wchar_t* caption) { return program_->WaitFor(L"#32770", caption); }
  // Reads the box of `caption` that opens now, and closes it.
  TBox TakeBox(const wchar_t* caption) {
    const HWND box = WaitForDialog(caption);
    if (box == nullptr) {
      ADD_FAILURE() << "no box captioned " << Narrow(caption);
      return {};
    }
    TBox read = ReadBox(box);
    ClickOk(box);
    vantrel::WaitFor([&] { return ::IsWindow(box) ? HWND{} : form_; });
    return read;
  }
  // Closes the main window; the program must end with exit status 0.
  void CloseAndExpectExit0() {
    ::PostMessageW(form_, WM_CLOSE, 0, 0);
    EXPECT_EQ(program_->ExitCode(), 0);
  }
  // A conversion through both dialogs, confirming `output` in the save
  // dialog, to the box "Conversion Complete".
  void ConvertThroughDialogs(const std::wstring& input, const std::wstring& output) {
    ClickConvert();
    const HWND open = WaitForDialog(L"Open");
    ASSERT_NE(open, nullptr) << "no open dialog";
    Confirm(open, input);
    const HWND save = WaitForDialog(L"Save As");
    ASSERT_NE(save, nullptr) << "no save dialog";
    Confirm(save, output);
    const TBox done = TakeBox(L"Information");
    EXPECT_EQ(Narrow(done.text), "Conversion Complete");
  }

  std::wstring folder_;
  std::wstring input_;
  std::unique_ptr<Program> program_;
  HWND form_ = nullptr;
};

TEST_F(WindowTest, ControlsTextsSizeAndPlace) {
  Start();
  EXPECT_EQ(Narrow(Text(form_)), "Vantrel");
  RECT frame;
  ::GetWindowRect(form_, &frame);
  EXPECT_EQ(frame.right - frame.left, 411);
  EXPECT_EQ(frame.bottom - frame.top, 216);
  EXPECT_EQ(frame.left, std::max(0, (::GetSystemMetrics(SM_CXSCREEN) - 411) / 2));
  EXPECT_EQ(frame.top, std::max(0, (::GetSystemMetrics(SM_CYSCREEN) - 216) / 2));
  const LONG_PTR style = ::GetWindowLongPtrW(form_, GWL_STYLE);
  EXPECT_EQ(style & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW) << "sizeable, minimise, maximise";

  const struct {
    int id;
    const char* className;
    const char* text;
    int left, top, width, height;  // a size of 0: the label's own, not checked
  } controls[] = {
      {idLabel1, "Static", "Convert an Intel Hex file to assembler data statements", 8, 16, 0, 0},
      {idLabel2, "Static", "Data Directive", 34, 49, 0, 0},
      {idTxtDirective, "Edit", "DB", 118, 47, 60, 21},
      {idGoButton, "Button", "Convert", 295, 79, 75, 25},
      {idRadioDataType, "Button", "Data Format", 48, 80, 113, 69},
      {idRadioItem0, "Button", "0xFF", 56, 94, 103, 25},
      {idRadioItem1, "Button", "0FFh", 56, 119, 103, 25},
      {idLabel3, "Static", "Version " VANTREL_VERSION " ? " VANTREL_COPYRIGHT_YEAR, 269, 153, 0, 0},
  };
  for (const auto& c : controls) {
    SCOPED_TRACE(c.text);
    const HWND control = Control(c.id);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(Narrow(ClassOf(control)), c.className);
    EXPECT_EQ(Narrow(Text(control)), c.text);
    RECT r;
    ::GetWindowRect(control, &r);
    ::MapWindowPoints(HWND_DESKTOP, form_, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, c.left);
    EXPECT_EQ(r.top, c.top);
    if (c.width != 0) {
      EXPECT_EQ(r.right - r.left, c.width);
      EXPECT_EQ(r.bottom - r.top, c.height);
    } else {
      EXPECT_GT(r.right - r.left, 0);
    }
  }
  EXPECT_EQ(::SendMessageW(Control(idRadioItem0), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(::SendMessageW(Control(idRadioItem1), BM_GETCHECK, 0, 0), BST_UNCHECKED);

  // The focus on the directive, its text selected.
  GUITHREADINFO thread{};
  thread.cbSize = sizeof thread;
  vantrel::WaitFor([&] {
    return ::GetGUIThreadInfo(program_->ThreadId(), &thread) && thread.hwndFocus ? form_ : HWND{};
  });
  EXPECT_EQ(thread.hwndFocus, Control(idTxtDirective));
  DWORD start = 9, end = 9;
  ::SendMessageW(Control(idTxtDirective), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 2u);

  // One task bar entry: the application window's, captioned with the title,
  // owner of the main window, with the icon.
  const HWND application = program_->ApplicationWindow();
  ASSERT_NE(application, nullptr);
  EXPECT_EQ(Narrow(Text(application)), "vantrel");
  EXPECT_EQ(::GetWindow(form_, GW_OWNER), application);
  EXPECT_EQ(::GetWindow(application, GW_OWNER), nullptr);
  EXPECT_TRUE(::GetWindowLongPtrW(application, GWL_STYLE) & WS_VISIBLE);
  ::GetWindowRect(application, &frame);
  EXPECT_EQ(frame.right - frame.left, 0);
  EXPECT_EQ(frame.bottom - frame.top, 0);
  CloseAndExpectExit0();
}

// MAINICON is the program file's only icon group: one 32 x 32 image of 16
// colours with its mask, 744 bytes.
TEST(WindowProgram, HasMainIconAlone) {
  const HMODULE exe = ::LoadLibraryExW(kWindowExe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(exe, nullptr);
  std::vector<std::wstring> groups;
  ::EnumResourceNamesW(
      exe, RT_GROUP_ICON,
      [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR found) CALLBACK -> BOOL {
        reinterpret_cast<std::vector<std::wstring>*>(found)->push_back(
            IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<UINT_PTR>(name)) : name);
        return TRUE;
      },
      reinterpret_cast<LONG_PTR>(&groups));
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(Narrow(groups[0]), "MAINICON");
  const HRSRC group = ::FindResourceW(exe, L"MAINICON", RT_GROUP_ICON);
  ASSERT_NE(group, nullptr);
  const auto* directory = static_cast<const BYTE*>(::LockResource(::LoadResource(exe, group)));
  ASSERT_EQ(::SizeofResource(exe, group), 6u + 14u);  // a header and one entry
  EXPECT_EQ(directory[4], 1);                         // one image
  EXPECT_EQ(directory[6], 32);                        // width
  EXPECT_EQ(directory[7], 32);                        // height
  EXPECT_EQ(directory[8], 16);                        // colours
  DWORD bytes = 0;
  std::memcpy(&bytes, directory + 6 + 8, sizeof bytes);
  EXPECT_EQ(bytes, 744u);
  ::FreeLibrary(exe);
}

TEST_F(WindowTest, MinimisingMinimisesTheApplicationWindow) {
  Start();
  const HWND application = program_->ApplicationWindow();
  ::PostMessageW(form_, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_NE(vantrel::WaitFor([&] { return ::IsIconic(application) ? application : HWND{}; }),
            nullptr);
  EXPECT_FALSE(::IsIconic(form_)) << "the main window itself is not minimised";
  ::PostMessageW(application, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_NE(vantrel::WaitFor([&] {
              return !::IsIconic(application) && ::IsWindowVisible(form_) ? form_ : HWND{};
            }),
            nullptr);
  CloseAndExpectExit0();
}

TEST_F(WindowTest, ConvertsThroughBothDialogsAsTheCommandLineDoes) {
  Start();
  // The directive "DW" and the format 0FFh, then the defaults again.
  const struct {
    const wchar_t* directive;
    int item;
    const wchar_t* format;
  } settings[] = {{L"DW", idRadioItem1, L"0FFh"}, {L"DB", idRadioItem0, L"0xFF"}};
  int run = 0;
  for (const auto& s : settings) {
    SCOPED_TRACE(Narrow(s.format));
    ::SendMessageW(Control(idTxtDirective), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s.directive));
    ::PostMessageW(Control(s.item), BM_CLICK, 0, 0);
    vantrel::WaitFor([&] {
      return ::SendMessageW(Control(s.item), BM_GETCHECK, 0, 0) == BST_CHECKED ? form_ : HWND{};
    });

    ClickConvert();
    const HWND open = WaitForDialog(L"Open");
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(open, kReadOnlyBox))) << "read-only box shown";
    EXPECT_EQ(Text(::GetDlgItem(open, kFileTypeCombo)), L"Hex Files");
    // Centred across the screen, a third of the free height above it.
    RECT frame;
    ::GetWindowRect(open, &frame);
    EXPECT_EQ(frame.left, (::GetSystemMetrics(SM_CXSCREEN) - (frame.right - frame.left)) / 2);
    EXPECT_EQ(frame.top, (::GetSystemMetrics(SM_CYSCREEN) - (frame.bottom - frame.top)) / 3);
    EXPECT_FALSE(::IsWindowEnabled(form_)) << "the main window takes no input";
    Confirm(open, input_);
    const HWND save = WaitForDialog(L"Save As");
    ASSERT_NE(save, nullptr);
    // The proposal: the input less its last three characters, plus TXT, in
    // the input's folder.
    EXPECT_EQ(Narrow(Text(FileNameBox(save))), "blink.TXT");
    EXPECT_EQ(Text(::GetDlgItem(save, kFolderCombo)), FolderName());
    EXPECT_EQ(Text(::GetDlgItem(save, kFileTypeCombo)), L"Text Files");
    const std::wstring output = folder_ + L"\\out" + std::to_wstring(run++) + L".txt";
    Confirm(save, output);
    const TBox done = TakeBox(L"Information");
    EXPECT_EQ(Narrow(done.text), "Conversion Complete");
    EXPECT_TRUE(::IsWindowEnabled(form_));

    // The command line, on the same input with the same settings.
    const std::wstring expected = folder_ + L"\\expected.txt";
    std::wstring commandLine = L"\"" + kConvertExe + L"\" -d " + s.directive + L" -f " + s.format +
                               L" -o \"" + expected + L"\" \"" + input_ + L"\"";
    PROCESS_INFORMATION cli{};
    ASSERT_TRUE(StartProcess(kConvertExe, commandLine, folder_, CREATE_NO_WINDOW, &cli));
    ::WaitForSingleObject(cli.hProcess, 30000);
    DWORD code = 1;
    ::GetExitCodeProcess(cli.hProcess, &code);
    ::CloseHandle(cli.hThread);
    ::CloseHandle(cli.hProcess);
    EXPECT_EQ(code, 0u);
    const std::vector<char> bytes = ReadBytes(output);
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(bytes, ReadBytes(expected));
  }
  CloseAndExpectExit0();
}

TEST_F(WindowTest, CancelledDialogsWarn) {
  Start();
  ClickConvert();
  const HWND open = WaitForDialog(L"Open");
  ASSERT_NE(open, nullptr);
  Cancel(open);
  TBox warning = TakeBox(L"Warning");
  EXPECT_EQ(Narrow(warning.text), "Must select input file");
  EXPECT_EQ(program_->Find(L"#32770", L"Save As"), nullptr) << "no save dialog follows";

  ClickConvert();
  Confirm(WaitForDialog(L"Open"), input_);
  const HWND save = WaitForDialog(L"Save As");
  ASSERT_NE(save, nullptr);
  Cancel(save);
  warning = TakeBox(L"Warning");
  EXPECT_EQ(Narrow(warning.text), "Must select output file");
  EXPECT_FALSE(Exists(folder_ + L"\\blink.TXT")) << "no output made";
  CloseAndExpectExit0();
}

TEST_F(WindowTest, FailedRunShowsTheErrorBoxAndTheWindowGoesOn) {
  Start();
  ClickConvert();
  const std::wstring missing = folder_ + L"\\missing.hex";
  Confirm(WaitForDialog(L"Open"), missing);
  Confirm(WaitForDialog(L"Save As"), folder_ + L"\\missing.txt");
  const HWND box = WaitForDialog(L"vantrel");
  ASSERT_NE(box, nullptr) << "no error box captioned with the title";
  EXPECT_EQ(Narrow(ReadBox(box).text), "File not found.");
  EXPECT_FALSE(::IsWindowEnabled(form_)) << "the main window takes no input";
  EXPECT_FALSE(::IsWindowEnabled(program_->ApplicationWindow()));
  ClickOk(box);
  EXPECT_NE(vantrel::WaitFor([&] { return ::IsWindowEnabled(form_) ? form_ : HWND{}; }), nullptr);
  EXPECT_EQ(program_->Find(L"#32770", L"Information"), nullptr) << "no Conversion Complete";
  GUITHREADINFO thread{};
  thread.cbSize = sizeof thread;
  vantrel::WaitFor([&] {
    return ::GetGUIThreadInfo(program_->ThreadId(), &thread) && thread.hwndActive == form_ ? form_
                                                                                           : HWND{};
  });
  EXPECT_EQ(thread.hwndActive, form_) << "the main window active again";

  // Another conversion at once; the open dialog proposes the last input.
  ClickConvert();
  const HWND open = WaitForDialog(L"Open");
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(Narrow(Text(FileNameBox(open))), "missing.hex");
  EXPECT_EQ(Text(::GetDlgItem(open, kFolderCombo)), FolderName());
  Confirm(open, input_);
  Confirm(WaitForDialog(L"Save As"), folder_ + L"\\again.txt");
  EXPECT_EQ(Narrow(TakeBox(L"Information").text), "Conversion Complete");
  EXPECT_FALSE(ReadBytes(folder_ + L"\\again.txt").empty());
  CloseAndExpectExit0();
}

// A name without an extension gets the dialog's default one; an existing
// output is replaced without a question.
TEST_F(WindowTest, SaveDialogAddsAsmAndReplacesWithoutAsking) {
  WriteBytes(folder_ + L"\\old.txt", "old contents that are longer than the output's lines\r\n");
  Start();
  ConvertThroughDialogs(input_, folder_ + L"\\plain");
  EXPECT_FALSE(ReadBytes(folder_ + L"\\plain.asm").empty());
  EXPECT_FALSE(Exists(folder_ + L"\\plain"));
  ConvertThroughDialogs(input_, folder_ + L"\\old.txt");
  EXPECT_EQ(ReadBytes(folder_ + L"\\old.txt"), ReadBytes(folder_ + L"\\plain.asm"));
  CloseAndExpectExit0();
}

// Enter and Escape in the window start nothing.
TEST_F(WindowTest, EnterAndEscapeStartNothing) {
  Start();
  for (WPARAM key : {VK_RETURN, VK_ESCAPE}) {
    ::PostMessageW(Control(idTxtDirective), WM_KEYDOWN, key, 1);
    ::PostMessageW(Control(idTxtDirective), WM_KEYUP, key, 0xC0000001);
  }
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(program_->Find(L"#32770"), nullptr);
  EXPECT_TRUE(::IsWindowVisible(form_));
  CloseAndExpectExit0();
}

// Close on the task bar entry's menu closes the main window; the end of the
// session ends the program at once; both with exit status 0.
TEST_F(WindowTest, TaskBarCloseEndsWithStatus0) {
  Start();
  ::PostMessageW(program_->ApplicationWindow(), WM_CLOSE, 0, 0);
  EXPECT_EQ(program_->ExitCode(), 0);
}

TEST_F(WindowTest, SessionEndEndsWithStatus0) {
  Start();
  const HWND application = program_->ApplicationWindow();
  EXPECT_EQ(::SendMessageW(form_, WM_QUERYENDSESSION, 0, 0), TRUE);
  EXPECT_EQ(::SendMessageW(application, WM_QUERYENDSESSION, 0, 0), TRUE);
  ::SendMessageW(application, WM_ENDSESSION, FALSE, 0);  // called off: nothing changes
  EXPECT_TRUE(::IsWindowVisible(form_));
  ::PostMessageW(application, WM_ENDSESSION, TRUE, 0);
  EXPECT_EQ(program_->ExitCode(), 0);
}

// Names outside ASCII go from the dialogs to the files as the system's
// UTF-16: the proposal keeps them, and the output gets exactly that name.
TEST_F(WindowTest, NamesOutsideAsciiReachTheFiles) {
  const std::wstring name = L"\u010Dip-\u20AC-\U0001F4BE";  // a letter, the euro, a pair
  const std::wstring input = folder_ + L"\\" + name + L".hex";
  WriteBytes(input, kInput);
  Start();
  ClickConvert();
  Confirm(WaitForDialog(L"Open"), input);
  const HWND save = WaitForDialog(L"Save As");
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(Text(FileNameBox(save)), name + L".TXT");
  Confirm(save, folder_ + L"\\" + name + L".TXT");
  EXPECT_EQ(Narrow(TakeBox(L"Information").text), "Conversion Complete");
  // That name, and no other: the folder holds the two inputs and the output.
  EXPECT_FALSE(ReadBytes(folder_ + L"\\" + name + L".TXT").empty());
  std::vector<std::wstring> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder_))
    names.push_back(entry.path().filename().wstring());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"blink.hex", name + L".TXT", name + L".hex"}));
  CloseAndExpectExit0();
}

TEST(DefaultTitle, CutsAtTheFirstFullStopAndLowersTheRest) {
  const struct {
    const wchar_t* path;
    const wchar_t* title;
  } cases[] = {
      {L"C:\\Tools\\TOOL.EXE", L"Tool"},
      {L"C:\\Tools\\tool.exe", L"tool"},
      {L"C:\\Tools\\Hex.Tool.exe", L"Hex"},
      {L"C:/Tools/VANTREL", L"Vantrel"},
      {L"D:\\x.y\\\u00C9T\u00C9.exe", L"\u00C9t\u00E9"},
      {L"plain", L"plain"},
      {L".hidden.exe", L""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DefaultTitle(c.path), c.title) << Narrow(c.path);
}

// A form that cannot be built: FatalErrorBox, no main window, exit status 1.
TEST_F(WindowTest, FailureWhileTheFormIsBuiltIsFatal) {
  program_ = std::make_unique<Program>(kProbeExe, folder_);
  const HWND box = program_->WaitFor(L"#32770", L"Application Error");
  ASSERT_NE(box, nullptr);
  const std::string text = Narrow(ReadBox(box).text);
  const std::string head = "Exception EFormProbeFailure in module window_probe.exe at ";
  EXPECT_EQ(text.substr(0, head.size()), head) << text;
  ASSERT_EQ(text.size(), head.size() + 8 + 2 + std::strlen("The form cannot be built."));
  EXPECT_EQ(text.substr(head.size() + 8), ".\nThe form cannot be built.") << text;
  // The throw site, counted from the module's base: never 0, which it would
  // be if the throw had not gone through the wrapper.
  const std::string address = text.substr(head.size(), 8);
  for (char c : address)
    EXPECT_TRUE(std::isxdigit(c) && !std::islower(c)) << address;
  EXPECT_NE(address, "00000000");
  EXPECT_EQ(program_->Find(L"TForm1"), nullptr);
  ClickOk(box);
  EXPECT_EQ(program_->ExitCode(), 1);
}

}  // namespace
}  // namespace vantrel
