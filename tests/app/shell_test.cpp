// SPDX-License-Identifier: MIT
// The application shell in-process, inside a real TApplication: the title
// rule, the texts of FatalErrorBox, and what the message guard does with each
// kind of exception that leaves a handler. Built as "Shell.Tests", so that the
// application title is "Shell".
#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>
#include <memory>
#include <stdexcept>

#include "app/application.h"
#include "app/default_title.h"
#include "app/error_boxes.h"
#include "app/message_guard.h"
#include "app/placement.h"
#include "app/throw_site.h"
#include "app/visible_name.h"
#include "convert/errors.h"
#include "tests/ui/modal_driver.h"
#include "ui/main.h"
#include "ui/notice_box.h"
#include "ui/pictures.h"

using vantrel::TFatalError;
using vantrel::testing::ModalDriver;

namespace {

// Kept out of line so that the throw has a function of its own: inlined into the test, it would
// leave the address range that describesTheExceptionWhereItWasThrown checks.
[[gnu::noinline]] void ThrowFileNotFound() {
  throw vantrel::EInOutError(2, vantrel::TFileSide::Input);
}

// Types `text` through the window system, as real key presses would arrive.
void TypeInto(QWindow* window, const char* text) {
  // The keys go to the window and not to a widget, so the widget with the focus receives them and
  // an open modal box can block them.
  for (const char* c = text; *c; ++c)
    QTest::keyClick(window, *c);
}

// A window with one button whose guarded click runs `body`.
struct TGuardedButton {
  // `window` is a member and exists before this body runs, so it can be the button's parent. The
  // connection holds its own copy of `body`, so the caller's function need not outlive the
  // constructor.
  explicit TGuardedButton(std::function<void()> body) {
    button = new QPushButton(QStringLiteral("Run"), &window);
    QObject::connect(button, &QPushButton::clicked, button,
                     [this, body] { vantrel::MessageGuard(body); });
    window.show();
  }
  // Clicks the button twice, with a driver armed that presses OK on the box
  // each click opens; returns the driver, stopped, with what it saw.
  std::unique_ptr<ModalDriver> ClickTwicePressingOk() {
    // The driver is armed before the first click because a click does not return while its handler
    // has a modal box open. With no step waiting, nothing would close the box and the test would
    // hang.
    auto driver = std::make_unique<ModalDriver>();
    driver->Then(ModalDriver::PressOk()).Then(ModalDriver::PressOk());
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    driver->Stop();
    return driver;
  }
  QWidget window;
  // Owned by `window` as its child; not to be deleted here.
  QPushButton* button;
};

}  // namespace

// QtTest runs the private slots in the order they are declared, and a slot named X_data fills the
// table that X is then run on, row by row. The order matters for the main form:
// failedRunShowsErrorBoxAndWindowGoesOn creates Form1 without asking whether it exists, so it
// stands before the tests that call MainForm().
class ShellTest : public QObject {
  Q_OBJECT

 private slots:
  void defaultTitle_data();
  void defaultTitle();
  void applicationIsLabelledWithTheTitle();
  void fatalErrorText_data();
  void fatalErrorText();
  void describesTheExceptionWhereItWasThrown();
  void visibleNames_data();
  void visibleNames();

  void failedRunShowsErrorBoxAndWindowGoesOn();
  void guardDropsEAbortAndReleasesTheMouse();
  void guardShowsFatalBoxForNonExceptionsAndGoesOn();
  void boxesShowControlCharactersEscaped();

  void mainFormIconTextIsTheTitle();
  void everyBoxHasOneCentredOkAndACloseBoxOnly_data();
  void everyBoxHasOneCentredOkAndACloseBoxOnly();
  void fileDialogsUseTheWindowsFont();
  void frameWaitEndsOnceTheMarginsDiffer();
};

namespace {

// Form1, created as the entry creates it the first time it is asked for.
vantrel::TForm1& MainForm() {
  // Created only when still null, so a test that needs the form works both when run alone and
  // after a test that already made it. The application keeps ownership; callers must not delete
  // it.
  if (!vantrel::Form1) vantrel::Application->CreateMainForm(vantrel::Form1);
  vantrel::Form1->show();
  return *vantrel::Form1;
}

// The face and pixel size a widget's text is drawn in.
QString FontOf(const QWidget* widget) {
  // QFontInfo tells the font really used, while font() alone tells what was asked for. Two widgets
  // that ask differently but are drawn alike therefore compare equal.
  const QFontInfo font(widget->font());
  return QStringLiteral("%1 %2px").arg(font.family()).arg(font.pixelSize());
}

}  // namespace

// In these rows the folder goes, the name is cut at its first full stop, the first letter stays
// and the rest is in lower case: "/opt/bin/TOOL.EXE" becomes "TOOL" and then "Tool", while
// "tool.exe" stays "tool".
void ShellTest::defaultTitle_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("title");
  QTest::newRow("upper case") << "/opt/bin/TOOL.EXE"
                              << "Tool";
  QTest::newRow("lower case") << "tool.exe"
                              << "tool";
  QTest::newRow("cut at the first full stop") << "/x/Hex.Tool.exe"
                                              << "Hex";
  QTest::newRow("no full stop") << "/usr/bin/HEXTOOL"
                                << "Hextool";
  QTest::newRow("full stop in a folder only") << "/opt/my.tools/Vantrel"
                                              << "Vantrel";
  // The first letter takes two bytes in UTF-8, so this row fails if the name is handled byte by
  // byte instead of letter by letter.
  QTest::newRow("non-ASCII letters") << "/bin/\u00c9CRAN.bin"
                                     << "\u00c9cran";
}

void ShellTest::defaultTitle() {
  QFETCH(QString, path);
  QFETCH(QString, title);
  QCOMPARE(vantrel::DefaultTitle(path), title);
}

void ShellTest::applicationIsLabelledWithTheTitle() {
  // Set by the TApplication that main constructs before the tests run. QVERIFY leaves the test on
  // failure, so the lines below never use a null pointer.
  QVERIFY(vantrel::Application);
  QCOMPARE(vantrel::Application->Title(), QStringLiteral("Shell"));
  QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Shell"));
  QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("Shell"));
  // The application icon is the chip picture, 32 x 32.
  QCOMPARE(QApplication::windowIcon().availableSizes(), QList<QSize>{QSize(32, 32)});
}

void ShellTest::fatalErrorText_data() {
  QTest::addColumn<QString>("className");
  QTest::addColumn<QString>("message");
  // The column type must be the very type of the values, which is why the rows write their
  // addresses with ULL; a plain int would not match the column.
  QTest::addColumn<qulonglong>("address");
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("text");
  // Two rules show here: the address is padded to eight upper-case hex digits, 0x1a2b giving
  // 00001A2B, and a message without a closing full stop gets one. The next row already ends in one
  // and gets no second.
  QTest::newRow("message without full stop")
      << "EInOutError"
      << "File not found" << 0x1a2bULL << "/usr/bin/vantrel"
      << "Exception EInOutError in module vantrel at 00001A2B.\nFile not found.";
  QTest::newRow("message with full stop")
      << "EOutOfResources"
      << "Error creating window class." << 0xDEADBEEFULL << "vantrel"
      << "Exception EOutOfResources in module vantrel at DEADBEEF.\nError creating window class.";
  // An empty message stays empty: the line break after the address remains, but no lone full stop
  // follows it.
  QTest::newRow("no message") << "int"
                              << "" << 0ULL << "/a/b"
                              << "Exception int in module b at 00000000.\n";
  const QString longName = QString(70, QLatin1Char('n'));
  // The line break between the two lines is the box's own and stays real; the one inside the
  // message turns into \x0A, so a message cannot add lines to the text.
  QTest::newRow("control characters in the file name and the message")
      << "E"
      << "bad\nname\x1B[2J" << 1ULL << "/x/ev\x1B]0;t\x07"
      << "Exception E in module ev\\x1B]0;t\\x07 at 00000001.\nbad\\x0Aname\\x1B[2J.";
  // The name has 70 letters and 63 are shown. The folder "/x/" does not count towards the limit.
  QTest::newRow("file name cut at 63")
      << "E"
      << "m" << 1ULL << "/x/" + longName
      << "Exception E in module " + QString(63, QLatin1Char('n')) + " at 00000001.\nm.";
}

void ShellTest::fatalErrorText() {
  QFETCH(QString, className);
  QFETCH(QString, message);
  QFETCH(qulonglong, address);
  QFETCH(QString, path);
  QFETCH(QString, text);
  // The path is passed in, so the expected module name comes from the row and not from the name of
  // the test program.
  QCOMPARE(vantrel::FatalErrorText({className, message, address}, path), text);
}

void ShellTest::describesTheExceptionWhereItWasThrown() {
  TFatalError error;
  const void* site = nullptr;
  try {
    ThrowFileNotFound();
  } catch (...) {
    // Read before the rethrow below, so that it is the site of the first throw and can be compared
    // with what is described after it.
    site = vantrel::LastThrowSite();
    try {
      throw;  // a rethrow keeps the original site
    } catch (...) {
      // Called inside the handler, because an exception is current only while it is being handled.
      error = vantrel::DescribeCurrentException();
    }
  }
  QCOMPARE(error.className, QStringLiteral("EInOutError"));
  QCOMPARE(error.message, QStringLiteral("File not found"));
  // The site must lie after the function's first byte and less than 256 bytes from it. The bound
  // is a generous guess at the size of the one-line body; a longer body may need a larger one.
  const auto function = reinterpret_cast<const char*>(&ThrowFileNotFound);
  QVERIFY(site > static_cast<const void*>(function) &&
          site < static_cast<const void*>(function + 256));
  QCOMPARE(error.address, vantrel::ThrowSiteOffset(site));
  // An absolute address would equal `site` and fail this strict comparison.
  QVERIFY(error.address < reinterpret_cast<std::uintptr_t>(site));  // counted from the module

  try {
    throw std::runtime_error("disk on fire");
  } catch (...) {
    error = vantrel::DescribeCurrentException();
  }
  // The class name comes without its namespace: std::runtime_error gives "runtime_error", as
  // vantrel::EInOutError gave "EInOutError" above.
  QCOMPARE(error.className, QStringLiteral("runtime_error"));
  QCOMPARE(error.message, QStringLiteral("disk on fire"));
}

void ShellTest::visibleNames_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("shown");
  QTest::newRow("plain") << QByteArray("prog.hex") << "prog.hex";
  QTest::newRow("valid UTF-8 letters")
      << QByteArray("caf\xC3\xA9 \xF0\x9F\x98\x80.hex") << "caf\u00E9 \U0001F600.hex";
  // Backslashes are not doubled, so this text looks the same as an escaped ESC after an "a". The
  // result is for reading and cannot be turned back into the bytes.
  QTest::newRow("a backslash stays") << QByteArray("a\\x1B") << "a\\x1B";
  QTest::newRow("escape sequence") << QByteArray("ev\x1B[2J.hex") << "ev\\x1B[2J.hex";
  QTest::newRow("newline, tab, CR, NUL-free C0")
      << QByteArray("a\nb\tc\rd\x01") << "a\\x0Ab\\x09c\\x0Dd\\x01";
  // C2 85 is the single character U+0085, so it gives one escape, \x85, and not one for each byte.
  QTest::newRow("DEL and a C1 control") << QByteArray("a\x7F\xC2\x85") << "a\\x7F\\x85";
  // The literal is split because a hex escape takes in all hex digits that follow: in "\xA8b" the
  // "b" would become part of the number. The byte order mark row is split before its "a" for the
  // same reason.
  QTest::newRow("line and paragraph separators") << QByteArray(
                                                        "a\xE2\x80\xA8"
                                                        "b\xE2\x80\xA9")
                                                 << "a\\u2028b\\u2029";
  QTest::newRow("right-to-left override and isolate")
      << QByteArray("exe.\xE2\x80\xAEtxt\xE2\x81\xA6") << "exe.\\u202Etxt\\u2066";
  QTest::newRow("byte order mark at the start") << QByteArray(
                                                       "\xEF\xBB\xBF"
                                                       "a.hex")
                                                << "\\uFEFFa.hex";
  QTest::newRow("Latin-1") << QByteArray("caf\xE9.hex") << "caf\\xE9.hex";
  // C0 AF is a two-byte spelling of "/", which UTF-8 forbids; it must not come out as a slash.
  QTest::newRow("overlong form") << QByteArray("\xC0\xAF") << "\\xC0\\xAF";
  QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << "\\xED\\xA0\\x80";
  // The four bytes would decode to 0x110000, one past the last code point.
  QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << "\\xF4\\x90\\x80\\x80";
  QTest::newRow("cut short at the end") << QByteArray("a\xE2\x82") << "a\\xE2\\x82";
  // The broken sequence ends at the "z", which is shown as itself and not swallowed with the two
  // bytes before it.
  QTest::newRow("cut short before ASCII") << QByteArray("\xE2\x82z") << "\\xE2\\x82z";
}

void ShellTest::visibleNames() {
  QFETCH(QByteArray, bytes);
  QFETCH(QString, shown);
  QCOMPARE(vantrel::VisibleName(bytes), shown);
  // Text that is already decoded gets the same escapes, where nothing was lost.
  const QString decoded = QString::fromUtf8("/" + bytes).mid(1);
  // Invalid bytes decode to U+FFFD and their values are lost, so those rows check VisibleName
  // alone. The slash put in front above keeps fromUtf8 from dropping a byte order mark at the
  // start; mid(1) takes the slash off again.
  if (!decoded.contains(QChar(0xFFFD))) QCOMPARE(vantrel::VisibleText(decoded), shown);
}

void ShellTest::failedRunShowsErrorBoxAndWindowGoesOn() {
  QTemporaryDir dir;
  // The main form, as the entry creates it; the application destroys it.
  vantrel::Application->CreateMainForm(vantrel::Form1);
  QCOMPARE(vantrel::Application->MainForm(), vantrel::Form1);
  vantrel::TForm1& form = *vantrel::Form1;
  form.show();
  // The form must be active, not just visible, for the focus and key checks further down.
  QVERIFY(QTest::qWaitForWindowActive(&form));
  // The same path serves both runs: absent for the first, which must fail, and written before the
  // second.
  const QString missing = dir.filePath(QStringLiteral("missing.hex"));

  // While the box is open, clicks and keys on the main window do nothing.
  QString directiveWhileOpen;
  ModalDriver driver;
  // The steps follow the order of the modal windows: the input dialog, the output dialog, then the
  // error box, whose step tries the main window before it presses OK.
  driver.Then(ModalDriver::Choose(missing))
      .Then(ModalDriver::ConfirmProposed())
      .Then([&](QWidget* box) {
        // Events sent to the native window pass through Qt's modal blocking, which is what is
        // tested here; sent straight to a widget, they could get round it. Window coordinates are
        // needed for that, hence mapTo.
        QWindow* window = form.windowHandle();
        QTest::mouseClick(window, Qt::LeftButton, {}, form.GoButton->mapTo(&form, QPoint(10, 10)));
        TypeInto(window, "xyz");
        QTest::keyClick(window, Qt::Key_Space);
        directiveWhileOpen = form.txtDirective->text();
        ModalDriver::PressOk()(box);
      });
  QTest::mouseClick(form.GoButton, Qt::LeftButton);
  driver.Stop();
  QVERIFY(driver.AllStepsTaken());

  const auto seen = driver.seen();
  // Checked before seen[2] is read; a shorter list ends the test here.
  QCOMPARE(seen.size(), 3);
  QCOMPARE(seen[2].kind, QStringLiteral("critical"));
  QCOMPARE(seen[2].title, QStringLiteral("Shell"));  // the title, not "Vantrel"
  QCOMPARE(seen[2].text, QStringLiteral("File not found."));
  QCOMPARE(seen[2].buttons, QStringList{QStringLiteral("OK")});
  QCOMPARE(directiveWhileOpen, QStringLiteral("DB"));
  // Activation returns through the event loop some time after the box closes, so this polls
  // instead of comparing once.
  QTRY_COMPARE(QApplication::activeWindow(), &form);

  // The window takes input again, and the next conversion succeeds.
  QCOMPARE(QApplication::focusWidget(), form.GoButton);
  QTest::keyClick(form.windowHandle(), Qt::Key_Backtab);  // selects "DB" in the edit box
  TypeInto(form.windowHandle(), "DW");
  QCOMPARE(form.txtDirective->text(), QStringLiteral("DW"));
  QFile input(missing);
  QVERIFY(input.open(QIODevice::WriteOnly));
  // Three data bytes, 02 33 7A, at address 0030. The bytes before the checksum add up to E2, and
  // 100 - E2 = 1E in hex, so the record is valid.
  input.write(":0300300002337A1E\r\n");
  input.close();
  ModalDriver again;
  // The input dialog is merely confirmed this time, so it must propose the file of the failed run
  // by itself. The output then lands beside it as missing.TXT.
  again.Then(ModalDriver::ConfirmProposed())
      .Then(ModalDriver::ConfirmProposed())
      .Then(ModalDriver::PressOk());
  QTest::mouseClick(form.GoButton, Qt::LeftButton);
  again.Stop();
  QCOMPARE(again.seen().size(), 3);
  QCOMPARE(again.seen()[2].text, QStringLiteral("Conversion Complete"));
  QFile output(dir.filePath(QStringLiteral("missing.TXT")));
  QVERIFY(output.open(QIODevice::ReadOnly));
  // The file is opened without the Text flag, so the CR LF is compared as written. "DW" is what
  // was typed above, in place of the initial "DB".
  QCOMPARE(output.readAll(), QByteArray(" DW 0x02,0x33,0x7A\r\n"));
}

void ShellTest::guardDropsEAbortAndReleasesTheMouse() {
  int runs = 0;
  // The function refers to `guarded` while that is still being built; this works because it runs
  // on a click, after construction.
  TGuardedButton guarded([&] {
    ++runs;
    // Left grabbed on purpose when the exception leaves the handler, so that the null
    // mouseGrabber() below shows the release.
    guarded.window.grabMouse();
    throw vantrel::EAbort();
  });
  QVERIFY(QTest::qWaitForWindowExposed(&guarded.window));
  // No steps are given: the driver is here to record a box, should one open, and the 30 ms wait
  // gives a late one time to appear.
  ModalDriver driver;
  QTest::mouseClick(guarded.button, Qt::LeftButton);
  QTest::qWait(30);
  driver.Stop();
  QCOMPARE(runs, 1);
  QCOMPARE(driver.seen().size(), 0);  // no box at all
  QCOMPARE(QWidget::mouseGrabber(), nullptr);
  // The program goes on: the same handler runs again.
  QTest::mouseClick(guarded.button, Qt::LeftButton);
  QCOMPARE(runs, 2);
}

void ShellTest::guardShowsFatalBoxForNonExceptionsAndGoesOn() {
  int thrown = 0;
  TGuardedButton guarded([&] {
    // The old value of `thrown` is compared: 0 on the first click throws the runtime_error, 1 on
    // the second falls through to the int.
    if (thrown++ == 0) throw std::runtime_error("disk on fire");
    throw 42;
  });
  QVERIFY(QTest::qWaitForWindowExposed(&guarded.window));
  const auto driver = guarded.ClickTwicePressingOk();
  QVERIFY(driver->AllStepsTaken());
  const auto seen = driver->seen();
  QCOMPARE(seen.size(), 2);
  // The address changes from build to build, so the patterns fix just its form, eight upper-case
  // hex digits. The module keeps its full stop, "Shell.Tests", although the title is cut there.
  static const QRegularExpression first(QStringLiteral(
      "^Exception runtime_error in module Shell\\.Tests at [0-9A-F]{8}\\.\ndisk on fire\\.$"));
  static const QRegularExpression second(
      QStringLiteral("^Exception int in module Shell\\.Tests at [0-9A-F]{8}\\.\n$"));
  for (const auto& box : seen) {
    QCOMPARE(box.title, QStringLiteral("Application Error"));
    QCOMPARE(box.kind, QStringLiteral("critical"));
    QCOMPARE(box.buttons, QStringList{QStringLiteral("OK")});
  }
  QVERIFY2(first.match(seen[0].text).hasMatch(), qPrintable(seen[0].text));
  QVERIFY2(second.match(seen[1].text).hasMatch(), qPrintable(seen[1].text));
  QVERIFY(guarded.window.isVisible());
}

void ShellTest::boxesShowControlCharactersEscaped() {
  // The message of an Exception and the what() of another exception, as
  // bytes: no control character, nor a byte that is not UTF-8, reaches a box.
  int thrown = 0;
  TGuardedButton guarded([&] {
    // FF cannot occur in UTF-8, and ESC is a control character. The type picks the box: this
    // Exception gets the one titled "Shell", the runtime_error the one titled "Application Error".
    if (thrown++ == 0) throw vantrel::Exception("Cannot open ev\x1B[2J\xFF.hex");
    throw std::runtime_error("bad\nname\xE9");
  });
  QVERIFY(QTest::qWaitForWindowExposed(&guarded.window));
  const auto driver = guarded.ClickTwicePressingOk();
  QVERIFY(driver->AllStepsTaken());
  const auto seen = driver->seen();
  QCOMPARE(seen.size(), 2);
  QCOMPARE(seen[0].title, QStringLiteral("Shell"));
  QCOMPARE(seen[0].text, QStringLiteral("Cannot open ev\\x1B[2J\\xFF.hex."));
  QCOMPARE(seen[1].title, QStringLiteral("Application Error"));
  // Only the end is compared, since the first line holds an address that varies. It covers the
  // real line break, the escaped one and the added full stop.
  QVERIFY2(seen[1].text.endsWith(QStringLiteral(".\nbad\\x0Aname\\xE9.")),
           qPrintable(seen[1].text));
}

void ShellTest::mainFormIconTextIsTheTitle() {
  vantrel::TForm1& form = MainForm();
  QCOMPARE(vantrel::Application->MainForm(), &form);
  QCOMPARE(form.windowIconText(), QStringLiteral("Shell"));
  QCOMPARE(form.windowTitle(), QStringLiteral("Vantrel"));
}

void ShellTest::everyBoxHasOneCentredOkAndACloseBoxOnly_data() {
  QTest::addColumn<QString>("box");
  QTest::addColumn<QString>("caption");
  QTest::newRow("warning notice") << "warning"
                                  << "Warning";
  QTest::newRow("information notice") << "information"
                                      << "Information";
  QTest::newRow("ErrorBox") << "error"
                            << "Shell";
  QTest::newRow("FatalErrorBox") << "fatal"
                                 << "Application Error";
}

void ShellTest::everyBoxHasOneCentredOkAndACloseBoxOnly() {
  QFETCH(QString, box);
  QFETCH(QString, caption);
  // Taken before a box is open, as the font that the box's message must match.
  const QString windowFont = FontOf(MainForm().txtDirective);

  // Filled in while the box is open and checked after it has closed. The starting values of the
  // flags and of okOffCentre are failing ones, so a step that did not run cannot pass for a good
  // result.
  struct TShown {
    QString caption, font;
    Qt::WindowFlags flags;
    bool fixedSize = false;
    // The buttons belong to the box and may be gone once it closes; after that, only their number
    // is used.
    QList<QPushButton*> buttons;
    bool okHasIcon = true;
    int okOffCentre = 1000;  // the OK button's centre from the box's, across
    QRect frame;
    bool minimisedLater = true, visibleLater = false;
  } shown;
  ModalDriver driver;
  driver.Then([&shown](QWidget* modal) {
    shown.caption = modal->windowTitle();
    shown.font = FontOf(modal->findChild<QLabel*>(QStringLiteral("message")));
    shown.flags = modal->windowFlags();
    // Equal minimum and maximum sizes mean that the user cannot resize the box.
    shown.fixedSize = modal->minimumSize() == modal->maximumSize();
    for (auto* button : modal->findChildren<QPushButton*>()) {
      if (button->isVisible()) shown.buttons << button;
    }
    if (shown.buttons.size() == 1) {
      shown.okHasIcon = !shown.buttons[0]->icon().isNull();
      // geometry() counts from the button's parent and rect() from the box, so the two compare
      // when the button sits directly in the box. A button 80 wide at 60 in a box 200 wide gives
      // 99 - 99 = 0.
      shown.okOffCentre = shown.buttons[0]->geometry().center().x() - modal->rect().center().x();
    }
    // Taken before the box is minimised, which may disturb its position.
    shown.frame = modal->frameGeometry();
    // Minimised by the desktop, the box shows itself again.
    modal->setWindowState(Qt::WindowMinimized);
    // OK is pressed here and not at once, so the box has 100 ms to come back. With `modal` as
    // context the timer dies with the box, and `shown` outlives both because the call that opened
    // the box is still waiting.
    QTimer::singleShot(100, modal, [&shown, modal] {
      shown.minimisedLater = modal->isMinimized();
      shown.visibleLater = modal->isVisible();
      ModalDriver::PressOk()(modal);
    });
  });
  if (box == "warning") {
    vantrel::NoticeBox(QStringLiteral("Must select input file"), vantrel::nkWarning);
  } else if (box == "information") {
    vantrel::NoticeBox(QStringLiteral("Conversion Complete"), vantrel::nkInformation);
  } else if (box == "error") {
    vantrel::ErrorBox(vantrel::EInOutError(2, vantrel::TFileSide::Input));
  } else {
    vantrel::FatalErrorBox({QStringLiteral("EInOutError"), QStringLiteral("File not found"), 0});
  }
  driver.Stop();
  QVERIFY(driver.AllStepsTaken());
  QCOMPARE(shown.caption, caption);
  QCOMPARE(shown.buttons.size(), 1);
  QCOMPARE(driver.seen()[0].buttons, QStringList{QStringLiteral("OK")});
  QVERIFY(!shown.okHasIcon);
  // Centres are whole pixels, so an odd and an even width can differ by one: a box 201 wide has
  // its centre at 100, a centred button 80 wide at 99.
  QVERIFY2(qAbs(shown.okOffCentre) <= 1, qPrintable(QString::number(shown.okOffCentre)));
  QVERIFY(shown.flags & Qt::WindowCloseButtonHint);
  QVERIFY(!(shown.flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                           Qt::WindowContextHelpButtonHint)));
  QVERIFY(shown.fixedSize);
  QCOMPARE(shown.font, windowFont);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // Worked out from the measured frame and screen, so the check does not depend on the size of
  // either. The whole screen counts, including what desktop panels cover.
  QCOMPARE(shown.frame.topLeft(), vantrel::FramePosition(screen, shown.frame.size(), 2));
  QVERIFY(!shown.minimisedLater);
  QVERIFY(shown.visibleLater);
}

void ShellTest::fileDialogsUseTheWindowsFont() {
  vantrel::TForm1& form = MainForm();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QStringList fonts;
  ModalDriver driver;
  driver
      .Then([&fonts](QWidget* dialog) {
        // "fileNameEdit" is the name field inside Qt's own file dialog. A native dialog has no
        // such child, and FontOf would then be given a null pointer.
        fonts << FontOf(dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")));
        for (auto* button : dialog->findChildren<QPushButton*>()) {
          if (button->isVisible()) fonts << FontOf(button);
        }
        // Cancelling the dialog leads to a further box, which the second step closes.
        ModalDriver::Cancel()(dialog);
      })
      .Then(ModalDriver::PressOk());
  form.GoButton->click();
  driver.Stop();
  QVERIFY(driver.AllStepsTaken());
  // Guards the loop below, which would pass without having compared a single button if none had
  // been found.
  QVERIFY(fonts.size() >= 3);  // the name field, Open and Cancel
  for (const QString& font : fonts)
    QCOMPARE(font, FontOf(form.txtDirective));
}

// What the platform tells of the frame is whatever it is here; the wait
// compares it with the margins it was started with.
void ShellTest::frameWaitEndsOnceTheMarginsDiffer() {
  QWidget window;
  vantrel::TFrameWait wait;
  QVERIFY(!wait.Arrived(window));  // no wait started
  wait.Start(QMargins(1, 2, 3, 4));
  QVERIFY(!wait.Arrived(window));  // no native window, so no margins to tell
  window.winId();                  // makes the native window
  const QMargins told = window.windowHandle()->frameMargins();
  // Starting again replaces the wait begun with 1, 2, 3, 4, which never ended.
  wait.Start(told);
  QVERIFY(!wait.Arrived(window));  // the same margins: still waiting
  QVERIFY(!wait.Arrived(window));
  // The window's frame stays as it is; the starting margins are moved instead, here by one at the
  // top, to make the two differ.
  wait.Start(told + QMargins(0, 1, 0, 0));
  QVERIFY(wait.Arrived(window));
  QVERIFY(!wait.Arrived(window));  // once only
  // A difference in the other direction, on another side, counts as well. If the left margin is 0
  // this starts from -1, which still differs.
  wait.Start(told - QMargins(1, 0, 0, 0));
  QVERIFY(wait.Arrived(window));  // a new wait after the first
}

int main(int argc, char** argv) {
  // Constructed first and destroyed last: the tests need the application for their widgets.
  // argv[0] supplies the name from which the title is made.
  vantrel::TApplication application(argv[0], vantrel::ChipIcon());
  ShellTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "shell_test.moc"
