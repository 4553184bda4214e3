// SPDX-License-Identifier: MIT
// The main window: its design, its first placement, the edit box's selection
// rule, and the click flow through the real file dialogs and boxes.
#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontInfo>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QUrl>
#include <QWindow>
#include <QtTest>
#include <filesystem>
#include <memory>
#include <string>

#include "app/toolkit_free/format_choice.h"
#include "convert/version.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/modal_driver.h"
#include "ui/main.h"

using vantrel::TForm1;
using vantrel::testing::Exists;
using vantrel::testing::ModalDriver;
using vantrel::testing::ReadFile;
using vantrel::testing::TempDir;
using vantrel::testing::TSeenWindow;
using vantrel::testing::WriteFile;

namespace {

// Drives a real TForm1 with key, mouse and drop events and checks its layout, its focus rules and
// the way from a click or a drop to the written file. The file dialogs and boxes are modal, so a
// test first gives a ModalDriver its steps in the order in which the windows will open, then
// starts the flow, and afterwards checks the list of TSeenWindow that the driver recorded. A
// window and a folder are made anew for each test row. Names that are not UTF-8 are handled
// through TempDir and std::filesystem, since Qt's own classes pass names as text.
constexpr char kThreeBytes[] = ":0300300002337A1E\r\n:00000001FF\r\n";

// A failed check here returns from this helper alone: the test is marked as failed, but the caller
// goes on.
void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray ReadBytes(const QString& path) {
  QFile file(path);
  // The marker keeps a file that cannot be opened apart from an empty one and shows up in the
  // failed comparison.
  if (!file.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
  return file.readAll();
}

// The names in `folder`, as bytes, in byte order; QDir skips names that are
// not valid UTF-8.
QList<QByteArray> NamesIn(const std::string& folder) {
  QList<QByteArray> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names << QByteArray::fromStdString(entry.path().filename().string());
  }
  // A directory is listed in no set order, so the names are sorted before lists are compared.
  std::sort(names.begin(), names.end());
  return names;
}

// What a dialog shows for `name` in `folder`, and for the name alone: Qt's
// decoding of the path's bytes (which drops a byte order mark only at its start).
QString Shown(const TempDir& folder, const QByteArray& name) {
  return QFile::decodeName(QByteArray::fromStdString(folder / name.toStdString()));
}
QString ShownName(const QByteArray& name) {
  // The slash put in front keeps a byte order mark from being the first thing decoded, and mid(1)
  // takes the slash off again.
  return QFile::decodeName("/" + name).mid(1);
}

// Makes each file of `names` in `folder`: a .hex file holds three data bytes,
// any other "old".
void MakeFiles(const TempDir& folder, const QList<QByteArray>& names) {
  for (const QByteArray& name : names) {
    // The contents "old" let a test see later whether an existing output was touched.
    WriteFile(folder / name.toStdString(), name.endsWith(".hex") ? kThreeBytes : "old");
  }
}

}  // namespace

// Qt Test calls init before and cleanup after every row, so what one test leaves in the window,
// such as the names its dialogs remember, cannot reach the next. The private helpers are not slots
// and are therefore not run as tests.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void designPlacesEveryControl_data();
  void designPlacesEveryControl();
  void designTextsAndFonts();
  void formatItemsAreTheByteFormats();
  void tabOrderAndNoDefaultButton();
  void outerSizeAndFirstPlacement();
  void scrollBarsOnlyWhenControlsDoNotFit();
  void pictures();
  void directiveSelectedOnKeyboardFocusNotOnClick();

  void cancelledOpenDialogWarnsAndStops();
  void cancelledSaveDialogWarnsAndCreatesNothing();
  void completedRunWritesTheFile_data();
  void completedRunWritesTheFile();
  void fileDialogsShowTheirSettings();
  void secondClickProposesFirstInputAndNewSuggestion();
  void saveDialogAppendsDefaultExtension_data();
  void saveDialogAppendsDefaultExtension();
  void existingOutputReplacedWithoutQuestion();
  void failedRunShowsNoCompletionAndWindowGoesOn();
  void dialogsAndBoxesStayWithinTheScreen();

  void namesThatAreNotUtf8ThroughTheDialogs_data();
  void namesThatAreNotUtf8ThroughTheDialogs();
  void namesThatShowAlikeAreRefused_data();
  void namesThatShowAlikeAreRefused();

  void droppedFileRunsTheFlowWithoutTheOpenDialog();
  void droppedNameThatIsNotUtf8KeepsItsBytes_data();
  void droppedNameThatIsNotUtf8KeepsItsBytes();
  void dropsOtherThanOneFileAreRefused_data();
  void dropsOtherThanOneFileAreRefused();

 private:
  // Clicks Convert with `driver` armed and returns what it saw.
  QList<TSeenWindow> ClickConvert(ModalDriver& driver);
  // Clicks Convert with a driver armed to take `steps` in turn.
  QList<TSeenWindow> ClickConvert(std::initializer_list<ModalDriver::Step> steps);
  // Drops `data` on the window with a driver armed to confirm the save
  // dialog's proposal and press OK on the box; checks that the window took the
  // drop and that both windows opened and closed, and returns what was seen.
  QList<TSeenWindow> DropAndConvert(const QMimeData& data);
  QString Path(const QString& name) const { return dir_->filePath(name); }
  // Drags `data` over the window and drops it there, as a file manager does;
  // tells whether the window accepted the drag and the drop.
  std::pair<bool, bool> DragAndDrop(const QMimeData& data);

  // Declared before form_, so that the folder outlives the window even where cleanup has not run.
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<TForm1> form_;
};

void MainWindowTest::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  form_ = std::make_unique<TForm1>();
  form_->show();
  // The focus and selection tests need the window to be active. If this check fails, Qt Test skips
  // the test itself.
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
}

void MainWindowTest::cleanup() {
  // The window goes first, while the folder that its dialogs may still refer to exists.
  form_.reset();
  dir_.reset();
}

QList<TSeenWindow> MainWindowTest::ClickConvert(ModalDriver& driver) {
  // The call returns when the whole flow is over: the driver answers the windows from within their
  // own event loops. It must therefore have its steps before the click, or the first dialog would
  // wait for an answer.
  QTest::mouseClick(form_->GoButton, Qt::LeftButton);
  driver.Stop();
  // QVERIFY2 contains a plain return, which a function with a result cannot hold, so it stands in
  // a lambda. After a failure the list is still returned, and callers compare its size before they
  // index it.
  [&] {
    QVERIFY2(driver.AllStepsTaken(), "a dialog or box that the test expected never opened");
  }();
  return driver.seen();
}

QList<TSeenWindow> MainWindowTest::ClickConvert(std::initializer_list<ModalDriver::Step> steps) {
  ModalDriver driver;
  for (const ModalDriver::Step& step : steps)
    driver.Then(step);
  // Passes the prepared driver to the other overload, which clicks, stops it and checks that no
  // step is left over.
  return ClickConvert(driver);
}

void MainWindowTest::designPlacesEveryControl_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QRect>("geometry");
  // Where this is true, the rectangle gives the position only; the size must equal the control's
  // size hint, because it depends on the font in use.
  QTest::addColumn<bool>("sizesToText");
  QTest::newRow("Label1") << "Label1" << QRect(8, 16, 372, 16) << true;
  QTest::newRow("Label2") << "Label2" << QRect(34, 49, 68, 13) << true;
  QTest::newRow("txtDirective") << "txtDirective" << QRect(118, 47, 60, 21) << false;
  QTest::newRow("GoButton") << "GoButton" << QRect(295, 79, 75, 25) << false;
  QTest::newRow("radioDataType") << "radioDataType" << QRect(48, 80, 113, 69) << false;
  // The radio items' positions count from the corner of the group box, not of the window. The
  // second stands one item height lower: 14 + 25 = 39.
  QTest::newRow("radio item 0") << "radioItem0" << QRect(8, 14, 103, 25) << false;
  QTest::newRow("radio item 1") << "radioItem1" << QRect(8, 39, 103, 25) << false;
  QTest::newRow("Label3") << "Label3" << QRect(269, 153, 108, 13) << true;
}

void MainWindowTest::designPlacesEveryControl() {
  QFETCH(QString, name);
  QFETCH(QRect, geometry);
  QFETCH(bool, sizesToText);
  auto* control = form_->findChild<QWidget*>(name);
  QVERIFY(control);
  if (sizesToText) {
    QCOMPARE(control->pos(), geometry.topLeft());
    QCOMPARE(control->size(), control->sizeHint());
  } else {
    QCOMPARE(control->geometry(), geometry);
  }
  // Every control lies in the client area, whatever the window's size.
  form_->resize(150, 90);
  QTest::qWait(1);
  // At 150 by 90 a control such as GoButton, at x = 295, is far outside the visible part, yet it
  // must stay where the design puts it. The short wait lets the resize be handled first.
  QCOMPARE(control->pos(), geometry.topLeft());
}

// Radio item i stands for the core's byte format i and is labelled with its
// name; only index 1 gives the suffix format, and no selection the first.
void MainWindowTest::formatItemsAreTheByteFormats() {
  const auto items = form_->radioDataType->findChildren<QRadioButton*>();
  // A difference in number ends the test here, so the loop below cannot index past kByteFormats.
  QCOMPARE(static_cast<std::size_t>(items.size()), vantrel::kByteFormats.size());
  for (qsizetype i = 0; i < items.size(); ++i) {
    const auto& format = vantrel::kByteFormats[static_cast<std::size_t>(i)];
    // The length is passed along with the pointer, so the name need not end in a null character.
    QCOMPARE(items[i]->text(), QString::fromLatin1(format.name.data(), format.name.size()));
    QCOMPARE(vantrel::DataFormatFromIndex(static_cast<int>(i)), format.format);
  }
  // -1 is the index when no item is selected, and 2 is one past the last item. Both must fall back
  // to the prefix format.
  QCOMPARE(vantrel::DataFormatFromIndex(-1), vantrel::dfPrefixHex);
  QCOMPARE(vantrel::DataFormatFromIndex(0), vantrel::dfPrefixHex);
  QCOMPARE(vantrel::DataFormatFromIndex(1), vantrel::dfSuffixHex);
  QCOMPARE(vantrel::DataFormatFromIndex(2), vantrel::dfPrefixHex);
}

void MainWindowTest::designTextsAndFonts() {
  QCOMPARE(form_->windowTitle(), QStringLiteral("Vantrel"));
  QCOMPARE(form_->Label1->text(),
           QStringLiteral("Convert an Intel Hex file to assembler data statements"));
  QCOMPARE(form_->Label2->text(), QStringLiteral("Data Directive"));
  // The label is only searched for the version and the year, so new values of these macros need no
  // change here.
  QVERIFY2(form_->Label3->text().contains(QStringLiteral(VANTREL_VERSION)),
           qPrintable(form_->Label3->text()));
  QVERIFY(form_->Label3->text().contains(QStringLiteral(VANTREL_COPYRIGHT_YEAR)));
  QCOMPARE(form_->txtDirective->text(), QStringLiteral("DB"));
  QCOMPARE(form_->GoButton->text(), QStringLiteral("Convert"));
  QCOMPARE(form_->radioDataType->title(), QStringLiteral("Data Format"));
  const auto items = form_->radioDataType->findChildren<QRadioButton*>();
  QCOMPARE(items.size(), 2);
  QCOMPARE(items[0]->text(), QStringLiteral("0xFF"));
  QCOMPARE(items[1]->text(), QStringLiteral("0FFh"));
  QCOMPARE(form_->radioDataType->ItemIndex(), 0);

  // The window font, asked for by its design name, is 11 pixels high; Label1's
  // own is bold and 13 pixels high.
  for (QWidget* control : std::initializer_list<QWidget*>{
           form_->Label2, form_->Label3, form_->txtDirective, form_->GoButton, items[0]}) {
    QCOMPARE(control->font().family(), QStringLiteral("MS Sans Serif"));
    // family() gives back the name that was asked for, even where the system has put another font
    // in its place. QFontInfo describes the font really used, so the height is taken from there.
    QCOMPARE(QFontInfo(control->font()).pixelSize(), 11);
    QVERIFY(!control->font().bold());
  }
  QCOMPARE(form_->Label1->font().family(), QStringLiteral("MS Sans Serif"));
  QCOMPARE(QFontInfo(form_->Label1->font()).pixelSize(), 13);
  QVERIFY(form_->Label1->font().bold());
  // No caption carries an accelerator.
  for (auto* button : form_->findChildren<QAbstractButton*>()) {
    QVERIFY2(!button->text().contains(QLatin1Char('&')), qPrintable(button->text()));
  }
}

void MainWindowTest::tabOrderAndNoDefaultButton() {
  QWindow* window = form_->windowHandle();
  QCOMPARE(QApplication::focusWidget(), form_->txtDirective);
  // Three tabs make the full round: from the edit box to the button, to the group's selected item,
  // and back. The keys go to the QWindow, so Qt itself finds the widget that has the focus.
  const QList<QWidget*> order = {form_->GoButton, form_->findChild<QWidget*>("radioItem0"),
                                 form_->txtDirective};
  for (QWidget* expected : order) {
    QTest::keyClick(window, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), expected);
  }
  // Inside the group the arrow keys move the selection; the group stays one tab stop.
  QTest::keyClick(window, Qt::Key_Backtab);
  // The Backtab just before moved the focus from the edit box into the group, onto item 0; Down
  // then both moves the focus and selects item 1.
  QTest::keyClick(window, Qt::Key_Down);
  QCOMPARE(form_->radioDataType->ItemIndex(), 1);
  QTest::keyClick(window, Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), form_->txtDirective);
  QTest::keyClick(window, Qt::Key_Backtab);
  // The group is entered at its selected item, which is now item 1 and no longer item 0.
  QCOMPARE(QApplication::focusWidget(), form_->findChild<QWidget*>("radioItem1"));

  // Enter and Escape start nothing, in the edit box or on the button.
  QVERIFY(!form_->GoButton->isDefault());
  // This driver gets no steps; it is here to record a window that should not have opened.
  ModalDriver driver;
  for (QWidget* target :
       {static_cast<QWidget*>(form_->txtDirective), static_cast<QWidget*>(form_->GoButton)}) {
    target->setFocus();
    QTest::keyClick(window, Qt::Key_Return);
    QTest::keyClick(window, Qt::Key_Enter);
    QTest::keyClick(window, Qt::Key_Escape);
  }
  // Gives a window that opens with a delay the time to appear before the count is checked.
  QTest::qWait(20);
  QCOMPARE(driver.seen().size(), 0);
  QVERIFY(form_->isVisible());
}

void MainWindowTest::outerSizeAndFirstPlacement() {
  // The frame's size counts in the designed outer size.
  QCOMPARE(form_->frameGeometry().size(), QSize(411, 216));
  const QRect screen = form_->screen()->geometry();
  // On a screen smaller than the window the difference is negative, and max holds the position at
  // the screen's corner, so that the title bar stays within reach.
  const QPoint expected(std::max(0, (screen.width() - 411) / 2),
                        std::max(0, (screen.height() - 216) / 2));
  // The screen's own corner is added because a screen need not start at 0,0 on a desktop with
  // several.
  QCOMPARE(form_->frameGeometry().topLeft(), screen.topLeft() + expected);
  if (screen.width() == 1024 && screen.height() == 768) {
    // The same rule in plain numbers: (1024 - 411) / 2 = 306 with the half dropped, and (768 -
    // 216) / 2 = 276.
    QCOMPARE(form_->frameGeometry().topLeft(), QPoint(306, 276));
  } else if (screen.width() < 411 && screen.height() < 216) {
    QCOMPARE(form_->frameGeometry().topLeft(), screen.topLeft());
  }
  // Shown again, the window stays where the user left it.
  form_->move(10, 20);
  form_->hide();
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  // The centring belongs to the first showing. Done again at each one, it would move the window
  // away from 10,20.
  QCOMPARE(form_->frameGeometry().topLeft(), QPoint(10, 20));
}

void MainWindowTest::scrollBarsOnlyWhenControlsDoNotFit() {
  auto* area = form_->findChild<QScrollArea*>();
  QVERIFY(area);
  QVERIFY(!area->horizontalScrollBar()->isVisible());
  QVERIFY(!area->verticalScrollBar()->isVisible());
  form_->resize(200, 100);
  // The bars appear when the layout has handled the new size, which takes some turns of the event
  // loop, so this check is repeated until it holds. The vertical bar is then expected to be there
  // as well.
  QTRY_VERIFY(area->horizontalScrollBar()->isVisible());
  QVERIFY(area->verticalScrollBar()->isVisible());
  // Scrolled to the far corner, the far corner of what the controls cover is
  // in view; the controls keep their sizes.
  area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
  area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
  QRect covered;
  // Only the direct children are joined, as the radio items lie within their group box. Their
  // places are mapped to the viewport, so they move with the scrolling, unlike the positions in
  // the parent.
  for (auto* control : form_->Client()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    covered |= QRect(control->mapTo(area->viewport(), QPoint(0, 0)), control->size());
  }
  QVERIFY(area->viewport()->rect().contains(covered.bottomRight()));
  // Shows that the area did scroll: if everything fitted, the check before this one would hold
  // without any scrolling.
  QVERIFY(!area->viewport()->rect().contains(covered.topLeft()));
  QCOMPARE(form_->GoButton->size(), QSize(75, 25));
  form_->resize(600, 400);
  QTRY_VERIFY(!area->horizontalScrollBar()->isVisible());
  QVERIFY(!area->verticalScrollBar()->isVisible());
}

void MainWindowTest::pictures() {
  const QIcon icon = form_->windowIcon();
  QVERIFY(!icon.isNull());
  // A pixmap's own format depends on the platform. Converting to ARGB32 gives each pixel one fixed
  // meaning, so that the alpha and colour comparisons below are exact.
  const QImage chip = icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
  QCOMPARE(chip.size(), QSize(32, 32));
  QCOMPARE(qAlpha(chip.pixel(0, 0)), 0);  // transparent around the chip
  QCOMPARE(qAlpha(chip.pixel(31, 31)), 0);
  QCOMPARE(chip.pixelColor(16, 16).alpha(), 255);  // the body in the middle

  const QIcon glyph = form_->GoButton->icon();
  QCOMPARE(form_->GoButton->iconSize(), QSize(16, 16));
  const QImage normal =
      glyph.pixmap(16, 16, QIcon::Normal).toImage().convertToFormat(QImage::Format_ARGB32);
  const QImage disabled =
      glyph.pixmap(16, 16, QIcon::Disabled).toImage().convertToFormat(QImage::Format_ARGB32);
  QCOMPARE(normal.size(), QSize(16, 16));
  // If the icon had no disabled picture of its own and gave the same one twice, this would fail.
  QVERIFY(normal != disabled);
  // Olive, the colour of the bitmap's bottom-left pixel, shows as the background.
  QCOMPARE(qAlpha(normal.pixel(0, 15)), 0);
  QCOMPARE(qAlpha(disabled.pixel(0, 0)), 0);
  int red = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const QRgb pixel = normal.pixel(x, y);
      // The olive background must be gone from the entire picture and not just from the corner: a
      // pixel is either transparent or some other colour.
      QVERIFY(qAlpha(pixel) == 0 || pixel != qRgb(128, 128, 0));
      // Counts fully opaque pure red alone, so a half-transparent edge pixel does not pass for the
      // arrow.
      if (qAlpha(pixel) == 255 && pixel == qRgb(255, 0, 0)) ++red;
      QVERIFY(disabled.pixel(x, y) != qRgb(255, 0, 0));  // the disabled image is grey
    }
  }
  QVERIFY(red > 0);  // the left half is the normal image, with its red arrow
}

void MainWindowTest::directiveSelectedOnKeyboardFocusNotOnClick() {
  QWindow* window = form_->windowHandle();
  // First showing: the focus in the edit box, its text selected.
  QCOMPARE(QApplication::focusWidget(), form_->txtDirective);
  QCOMPARE(form_->txtDirective->selectedText(), QStringLiteral("DB"));

  form_->txtDirective->setText(QStringLiteral("DEFB"));
  // Clears the selection, so that the one found below can come only from the focus returning by
  // the keyboard.
  form_->txtDirective->deselect();
  QTest::keyClick(window, Qt::Key_Tab);
  QTest::keyClick(window, Qt::Key_Backtab);
  QCOMPARE(form_->txtDirective->selectedText(), QStringLiteral("DEFB"));

  // A click places the caret and selects nothing.
  form_->GoButton->setFocus();
  // The event goes to the window and not to the edit box, so the point 5,10 within the box is
  // mapped to the window's coordinates. The focus stood on the button before, which makes this
  // click the one that brings it back.
  QTest::mouseClick(window, Qt::LeftButton, {},
                    form_->txtDirective->mapTo(form_.get(), QPoint(5, 10)));
  QCOMPARE(QApplication::focusWidget(), form_->txtDirective);
  QVERIFY(!form_->txtDirective->hasSelectedText());

  // Coming back through the window's activation selects the whole text again.
  QWidget other;
  // A second window takes the activation away. The edit box keeps the focus within its own window
  // and has no selection at this point, so the text selected at the end comes from the return.
  other.show();
  other.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&other));
  form_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  QCOMPARE(form_->txtDirective->selectedText(), QStringLiteral("DEFB"));
}

void MainWindowTest::cancelledOpenDialogWarnsAndStops() {
  // Two steps are enough: after the open dialog is cancelled a warning follows, and no save dialog
  // comes between them.
  const auto seen = ClickConvert({ModalDriver::Cancel(), ModalDriver::PressOk()});
  QCOMPARE(seen.size(), 2);
  QCOMPARE(seen[0].kind, QStringLiteral("open"));
  QCOMPARE(seen[1].kind, QStringLiteral("warning"));
  QCOMPARE(seen[1].title, QStringLiteral("Warning"));
  QCOMPARE(seen[1].text, QStringLiteral("Must select input file"));
  QCOMPARE(seen[1].buttons, QStringList{QStringLiteral("OK")});
  // The cancelled dialog must leave no name behind, or the next click would propose it.
  QVERIFY(form_->OpenDialog1->FileName.isEmpty());
}

void MainWindowTest::cancelledSaveDialogWarnsAndCreatesNothing() {
  WriteBytes(Path("prog.hex"), kThreeBytes);
  const auto seen = ClickConvert(
      {ModalDriver::Choose(Path("prog.hex")), ModalDriver::Cancel(), ModalDriver::PressOk()});
  QCOMPARE(seen.size(), 3);
  QCOMPARE(seen[1].kind, QStringLiteral("save"));
  // The proposal is the input's name with its last three characters replaced: 'prog.hex' gives
  // 'prog.TXT'.
  QCOMPARE(seen[1].text, QStringLiteral("prog.TXT"));
  QCOMPARE(seen[2].kind, QStringLiteral("warning"));
  QCOMPARE(seen[2].title, QStringLiteral("Warning"));
  QCOMPARE(seen[2].text, QStringLiteral("Must select output file"));
  // The dialog object keeps the suggestion after the cancel, even though no file of that name was
  // made.
  QCOMPARE(form_->SaveDialog1->FileName, Path("prog.TXT"));
  QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList{"prog.hex"});
}

void MainWindowTest::completedRunWritesTheFile_data() {
  QTest::addColumn<QString>("directive");
  QTest::addColumn<bool>("suffixFormat");
  QTest::addColumn<QByteArray>("expected");
  // The record in kThreeBytes holds the bytes 02, 33 and 7A. The line is a space, the directive, a
  // space and the values, ended by CR LF.
  QTest::newRow("DB, 0xFF") << "DB" << false << QByteArray(" DB 0x02,0x33,0x7A\r\n");
  // In the suffix format a zero stands before the two digits and an h after them, so 7A becomes
  // 07Ah.
  QTest::newRow("DB, 0FFh") << "DB" << true << QByteArray(" DB 002h,033h,07Ah\r\n");
  // With no directive both spaces around it remain, which gives the two at the start of the line.
  QTest::newRow("empty directive") << "" << false << QByteArray("  0x02,0x33,0x7A\r\n");
  // The directive is not trimmed: one space, then the text with its two leading spaces and its
  // trailing one, then one space, makes three before 'dw' and two after it.
  QTest::newRow("spaces kept") << "  dw " << true << QByteArray("   dw  002h,033h,07Ah\r\n");
}

void MainWindowTest::completedRunWritesTheFile() {
  QFETCH(QString, directive);
  QFETCH(bool, suffixFormat);
  QFETCH(QByteArray, expected);
  WriteBytes(Path("prog.hex"), kThreeBytes);
  form_->txtDirective->setText(directive);
  // Clicks the item as a user would, rather than setting an index. In a fresh window item 0 is
  // already selected, so for it the click changes nothing.
  QTest::mouseClick(form_->findChild<QWidget*>(suffixFormat ? "radioItem1" : "radioItem0"),
                    Qt::LeftButton);

  const auto seen = ClickConvert({ModalDriver::Choose(Path("prog.hex")),
                                  ModalDriver::ConfirmProposed(), ModalDriver::PressOk()});
  QCOMPARE(seen.size(), 3);
  QCOMPARE(seen[2].kind, QStringLiteral("information"));
  QCOMPARE(seen[2].title, QStringLiteral("Information"));
  QCOMPARE(seen[2].text, QStringLiteral("Conversion Complete"));
  QCOMPARE(ReadBytes(Path("prog.TXT")), expected);
  QCOMPARE(form_->OpenDialog1->FileName, Path("prog.hex"));
  QCOMPARE(form_->SaveDialog1->FileName, Path("prog.TXT"));
}

void MainWindowTest::fileDialogsShowTheirSettings() {
  WriteBytes(Path("prog.hex"), kThreeBytes);
  struct TShown {
    QStringList filters;
    QString suffix;
    bool readOnlyShown = false;
    bool readOnlyChecked = false;
    QRect frame;
  };
  // Records what a file dialog shows, checks its read-only box, then goes on.
  auto inspect = [](TShown& shown, ModalDriver::Step next) {
    // The record is held by reference and must outlive the driver, which calls this later; the
    // next step is copied, since the argument is gone by then.
    return [&shown, next](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      // Should another window come up instead, it is cancelled so that the flow can end. The
      // record keeps its defaults, and the checks on it fail.
      if (!dialog) return ModalDriver::Cancel()(modal);
      shown.filters = dialog->nameFilters();
      shown.suffix = dialog->defaultSuffix();
      shown.frame = dialog->frameGeometry();
      auto* check = dialog->findChild<QCheckBox*>(QStringLiteral("readOnlyCheck"));
      shown.readOnlyShown = check && check->isVisible();
      shown.readOnlyChecked = check && check->isChecked();
      // Set after the state was recorded and before the next step closes the dialog, so that the
      // second click shows whether the change was kept.
      if (check) check->setChecked(true);
      next(modal);
    };
  };

  // First click: read-only checked in both dialogs; the open dialog confirmed,
  // the save dialog cancelled.
  TShown open1, save1, open2, save2;
  ModalDriver first;
  first.Then(inspect(open1, ModalDriver::Choose(Path("prog.hex"))))
      .Then(inspect(save1, ModalDriver::Cancel()))
      .Then(ModalDriver::PressOk());
  ClickConvert(first);
  QCOMPARE(open1.filters, QStringList{QStringLiteral("Hex Files (*.hex)")});
  QCOMPARE(open1.suffix, QStringLiteral("hex"));
  QCOMPARE(save1.filters, QStringList{QStringLiteral("Text Files (*.txt)")});
  QCOMPARE(save1.suffix, QStringLiteral("asm"));
  QVERIFY(open1.readOnlyShown && save1.readOnlyShown);
  // Centred across the screen, a third of the free height above.
  const QRect screen = form_->screen()->geometry();
  for (const QRect& frame : {open1.frame, save1.frame}) {
    // One pixel of difference is allowed because half of an odd remainder has to be rounded one
    // way or the other.
    QVERIFY(qAbs(frame.left() - (screen.width() - frame.width()) / 2) <= 1);
    QVERIFY(qAbs(frame.top() - (screen.height() - frame.height()) / 3) <= 1);
  }
  // These are the states from before the step checked the boxes, so they show how the dialogs open
  // for the first time.
  QVERIFY(!open1.readOnlyChecked && !save1.readOnlyChecked);

  // Second click: each dialog shows the state of its last confirmation.
  ModalDriver second;
  second.Then(inspect(open2, ModalDriver::ConfirmProposed()))
      .Then(inspect(save2, ModalDriver::Cancel()))
      .Then(ModalDriver::PressOk());
  ClickConvert(second);
  // Both boxes were checked in the first click. The open dialog was confirmed and keeps the check;
  // the save dialog was cancelled and goes back to its earlier state.
  QVERIFY(open2.readOnlyChecked);
  QVERIFY(!save2.readOnlyChecked);
}

void MainWindowTest::secondClickProposesFirstInputAndNewSuggestion() {
  WriteBytes(Path("first.hex"), kThreeBytes);
  WriteBytes(Path("second.hex"), kThreeBytes);
  // The output chosen here differs from the suggestion 'first.TXT', so that the second click can
  // show whether 'chosen.txt' is carried over.
  ClickConvert({ModalDriver::Choose(Path("first.hex")), ModalDriver::Choose(Path("chosen.txt")),
                ModalDriver::PressOk()});
  QCOMPARE(ReadBytes(Path("chosen.txt")), QByteArray(" DB 0x02,0x33,0x7A\r\n"));

  QString openFolder, openSelected, saveFolder;
  ModalDriver second;
  second
      .Then([&](QWidget* modal) {
        // The dialog is read before the step is taken, while it still shows what it proposes and
        // not what the step puts in.
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
          openFolder = dialog->directory().absolutePath();
          openSelected = dialog->selectedFiles().value(0);
        }
        ModalDriver::Choose(Path("second.hex"))(modal);
      })
      .Then([&](QWidget* modal) {
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
          saveFolder = dialog->directory().absolutePath();
        }
        ModalDriver::ConfirmProposed()(modal);
      })
      .Then(ModalDriver::PressOk());
  const auto seen = ClickConvert(second);
  QCOMPARE(seen.size(), 3);
  // The driver records a window's text before its step runs: this is the first input again,
  // although the step then chose another file.
  QCOMPARE(seen[0].text, QStringLiteral("first.hex"));
  QCOMPARE(openFolder, QDir(dir_->path()).absolutePath());
  QCOMPARE(openSelected, Path("first.hex"));
  // The suggestion is made anew from the second input; the name chosen in the first run plays no
  // part in it.
  QCOMPARE(seen[1].text, QStringLiteral("second.TXT"));
  QCOMPARE(saveFolder, QDir(dir_->path()).absolutePath());
  QCOMPARE(ReadBytes(Path("second.TXT")), QByteArray(" DB 0x02,0x33,0x7A\r\n"));
}

void MainWindowTest::saveDialogAppendsDefaultExtension_data() {
  QTest::addColumn<QString>("input");
  // Null and not merely empty: the test asks isNull() to choose between confirming and typing.
  QTest::addColumn<QString>("typed");  // null: the proposal confirmed as it is
  QTest::addColumn<QString>("output");
  QTest::newRow("typed without extension") << "prog.hex"
                                           << "result"
                                           << "result.asm";
  QTest::newRow("typed with extension") << "prog.hex"
                                        << "result.lst"
                                        << "result.lst";
  // The suggestion already ends in .TXT, so the default extension asm is not added.
  QTest::newRow("suggestion ending in TXT") << "prog.hex" << QString() << "prog.TXT";
  // The last three characters of 'prog.hx' are '.hx', dot included, so the suggestion is
  // 'progTXT'. That has no extension, and the save dialog therefore makes it 'progTXT.asm'.
  QTest::newRow("suggestion without a dot") << "prog.hx" << QString() << "progTXT.asm";
}

void MainWindowTest::saveDialogAppendsDefaultExtension() {
  QFETCH(QString, input);
  QFETCH(QString, typed);
  QFETCH(QString, output);
  WriteBytes(Path(input), kThreeBytes);
  ClickConvert({ModalDriver::Choose(Path(input)),
                typed.isNull() ? ModalDriver::ConfirmProposed() : ModalDriver::Choose(typed),
                ModalDriver::PressOk()});
  // A name typed without a folder must end up in the input's folder, which is where the dialog
  // opens.
  QCOMPARE(form_->SaveDialog1->FileName, Path(output));
  QCOMPARE(ReadBytes(Path(output)), QByteArray(" DB 0x02,0x33,0x7A\r\n"));
}

void MainWindowTest::existingOutputReplacedWithoutQuestion() {
  WriteBytes(Path("prog.hex"), kThreeBytes);
  // At 500 bytes the old file is much longer than the 20 bytes that replace it, so a remainder of
  // it would show in the comparison.
  WriteBytes(Path("prog.TXT"), QByteArray(500, 'x'));
  const auto seen = ClickConvert({ModalDriver::Choose(Path("prog.hex")),
                                  ModalDriver::ConfirmProposed(), ModalDriver::PressOk()});
  QCOMPARE(seen.size(), 3);  // no question between the save dialog and the notice
  QCOMPARE(seen[2].text, QStringLiteral("Conversion Complete"));
  QCOMPARE(ReadBytes(Path("prog.TXT")), QByteArray(" DB 0x02,0x33,0x7A\r\n"));
}

void MainWindowTest::failedRunShowsNoCompletionAndWindowGoesOn() {
  // The open dialog takes a name that does not exist; the run then fails.
  const auto seen = ClickConvert({ModalDriver::Choose(Path("missing.hex")),
                                  ModalDriver::ConfirmProposed(), ModalDriver::PressOk()});
  QCOMPARE(seen.size(), 3);
  QCOMPARE(seen[2].kind, QStringLiteral("critical"));
  QCOMPARE(seen[2].text, QStringLiteral("File not found."));
  // A run whose input cannot be opened must not leave an empty output behind.
  QVERIFY(!QFile::exists(Path("missing.TXT")));
  QVERIFY(form_->isVisible());

  // Now the file is there, and both dialogs are simply confirmed: the failed run has to have kept
  // its input name as the next proposal.
  WriteBytes(Path("missing.hex"), kThreeBytes);
  const auto next = ClickConvert(
      {ModalDriver::ConfirmProposed(), ModalDriver::ConfirmProposed(), ModalDriver::PressOk()});
  QCOMPARE(next.size(), 3);
  QCOMPARE(next[2].text, QStringLiteral("Conversion Complete"));
  QCOMPARE(ReadBytes(Path("missing.TXT")), QByteArray(" DB 0x02,0x33,0x7A\r\n"));
}

void MainWindowTest::dialogsAndBoxesStayWithinTheScreen() {
  // Run again by CTest with QT_SCALE_FACTOR=2, where the screen has half the
  // room for the same dialogs.
  WriteBytes(Path("prog.hex"), kThreeBytes);
  QList<QPair<QString, QRect>> rects;  // each window's frame and its buttons
  // Wraps a step so that the window is measured before the step closes it. The list is held by
  // reference and the step by copy, because the wrapper runs later, during the click.
  auto record = [&rects](ModalDriver::Step next) {
    return [&rects, next](QWidget* modal) {
      rects << qMakePair(modal->windowTitle(), modal->frameGeometry());
      for (auto* button : modal->findChildren<QPushButton*>()) {
        // A hidden button has no place on the screen worth checking; QFileDialog contains several
        // that may be hidden.
        if (!button->isVisible()) continue;
        rects << qMakePair(modal->windowTitle() + " " + button->text(),
                           QRect(button->mapToGlobal(QPoint(0, 0)), button->size()));
      }
      next(modal);
    };
  };
  ModalDriver driver;
  driver.Then(record(ModalDriver::Choose(Path("prog.hex"))))
      .Then(record(ModalDriver::Cancel()))
      .Then(record(ModalDriver::PressOk()));
  ClickConvert(driver);
  // The available part leaves out panels and docks, so a window lying under one of them counts as
  // not fitting.
  const QRect available = form_->screen()->availableGeometry();
  // Three frames and at least one button in each make six. Without this check the loop below would
  // pass on an empty or short list.
  QVERIFY(rects.size() >= 6);  // two file dialogs with buttons, a box with OK
  for (const auto& [name, rect] : rects) {
    QVERIFY2(available.contains(rect), qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 in %6x%7")
                                                      .arg(name)
                                                      .arg(rect.x())
                                                      .arg(rect.y())
                                                      .arg(rect.width())
                                                      .arg(rect.height())
                                                      .arg(available.width())
                                                      .arg(available.height())));
  }
}

void MainWindowTest::namesThatAreNotUtf8ThroughTheDialogs_data() {
  // Names are bytes; a dialog shows Qt's decoding of them and gives back text.
  QTest::addColumn<QList<QByteArray>>("files");  // made before the click
  QTest::addColumn<QByteArray>("input");         // chosen by its shown text
  QTest::addColumn<QByteArray>("output");        // chosen likewise; empty: the proposal
  QTest::addColumn<QByteArray>("proposal");      // what the save dialog proposes
  QTest::addColumn<QByteArray>("written");
  // The save dialog's suggestion is made on the bytes, so E9 stays in the output's name, although
  // the dialog shows it as U+FFFD.
  QTest::newRow("Latin-1 input, the proposal kept")
      << QList<QByteArray>{"caf\xE9.hex"} << QByteArray("caf\xE9.hex") << QByteArray()
      << QByteArray("caf\xE9.TXT") << QByteArray("caf\xE9.TXT");
  // The lone FF shows as U+FFFD, while C3 BF is valid UTF-8 and shows as U+00FF. The two look
  // different, so the choice is not ambiguous.
  QTest::newRow("byte 0xFF beside a valid name of another look")
      << QList<QByteArray>{"\xFF.hex", "\xC3\xBF.hex"} << QByteArray("\xFF.hex") << QByteArray()
      << QByteArray("\xFF.TXT") << QByteArray("\xFF.TXT");
  // The chosen text must find the existing file by its bytes. A new file with the replacement
  // characters in its name would be a third entry in the folder, which the test checks for.
  QTest::newRow("an existing output of such a name")
      << QList<QByteArray>{"in.hex", "out\xFF\xFE.asm"} << QByteArray("in.hex")
      << QByteArray("out\xFF\xFE.asm") << QByteArray("in.TXT") << QByteArray("out\xFF\xFE.asm");
  // The literal is split after BF because a hex escape takes in all hex digits that follow, and
  // the b of 'bom' is one.
  QTest::newRow("a byte order mark opening the name")
      << QList<QByteArray>{"\xEF\xBB\xBF" "bom.hex"} << QByteArray("\xEF\xBB\xBF" "bom.hex")
      << QByteArray() << QByteArray("\xEF\xBB\xBF" "bom.TXT")
      << QByteArray("\xEF\xBB\xBF" "bom.TXT");
}

void MainWindowTest::namesThatAreNotUtf8ThroughTheDialogs() {
  QFETCH(QList<QByteArray>, files);
  QFETCH(QByteArray, input);
  QFETCH(QByteArray, output);
  QFETCH(QByteArray, proposal);
  QFETCH(QByteArray, written);
  const TempDir dir;
  MakeFiles(dir, files);
  const auto seen = ClickConvert(
      {ModalDriver::Choose(Shown(dir, input)),
       output.isEmpty() ? ModalDriver::ConfirmProposed() : ModalDriver::Choose(Shown(dir, output)),
       ModalDriver::PressOk()});
  QCOMPARE(seen.size(), 3);
  // The recorded name field is compared with the decoded proposal; the bytes themselves can be
  // checked only through the file that is written.
  QCOMPARE(seen[1].text, ShownName(proposal));
  QCOMPARE(seen[2].text, QStringLiteral("Conversion Complete"));
  QVERIFY(Exists(dir / written.toStdString()));
  QCOMPARE(ReadFile(dir / written.toStdString()), std::string(" DB 0x02,0x33,0x7A\r\n"));
  // No file of other bytes: the folder holds the files made and the output.
  QList<QByteArray> expected = files;
  // An output that existed before is already in the list and must not be counted twice.
  if (!expected.contains(written)) expected << written;
  std::sort(expected.begin(), expected.end());
  QCOMPARE(NamesIn(dir.path()), expected);
  // The next click proposes the input as it was chosen.
  QCOMPARE(ClickConvert({ModalDriver::Cancel(), ModalDriver::PressOk()}).value(0).text,
           ShownName(input));
}

void MainWindowTest::namesThatShowAlikeAreRefused_data() {
  QTest::addColumn<QList<QByteArray>>("files");
  QTest::addColumn<QByteArray>("input");
  QTest::addColumn<QByteArray>("output");  // empty: the save dialog never opens
  QTest::addColumn<QString>("notice");
  // E8 and E9 are both bad bytes and both show as U+FFFD, so the dialog's text fits two files. The
  // notice spells the bytes out in hex, in byte order, to tell them apart.
  QTest::newRow("two inputs") << QList<QByteArray>{"caf\xE8.hex", "caf\xE9.hex"}
                              << QByteArray("caf\xE9.hex") << QByteArray()
                              << "Several files show as caf\uFFFD.hex: caf\\xE8.hex, "
                                 "caf\\xE9.hex. Rename one of them to choose it.";
  // The control character is escaped in the shown name as well, so the notice puts no raw 0x1B
  // into the box; U+FFFD stays as it is.
  QTest::newRow("two outputs, one with a control character")
      << QList<QByteArray>{"in.hex", "o\x1B\xE8.asm", "o\x1B\xE9.asm"} << QByteArray("in.hex")
      << QByteArray("o\x1B\xE9.asm")
      << "Several files show as o\\x1B\uFFFD.asm: o\\x1B\\xE8.asm, o\\x1B\\xE9.asm. "
         "Rename one of them to choose it.";
}

void MainWindowTest::namesThatShowAlikeAreRefused() {
  QFETCH(QList<QByteArray>, files);
  QFETCH(QByteArray, input);
  QFETCH(QByteArray, output);
  QFETCH(QString, notice);
  const TempDir dir;
  MakeFiles(dir, files);
  ModalDriver driver;
  driver.Then(ModalDriver::Choose(Shown(dir, input)));
  // Left out when the input is already refused: no save dialog opens then, and a spare step would
  // be taken on the warning instead.
  if (!output.isEmpty()) driver.Then(ModalDriver::Choose(Shown(dir, output)));
  driver.Then(ModalDriver::PressOk());
  const auto seen = ClickConvert(driver);
  // Two windows are the open dialog and the warning; the third is the save dialog between them.
  QCOMPARE(seen.size(), output.isEmpty() ? 2 : 3);
  QCOMPARE(seen.last().kind, QStringLiteral("warning"));
  QCOMPARE(seen.last().text, notice);
  // Nothing was touched.
  QCOMPARE(NamesIn(dir.path()), files);
  for (const QByteArray& name : files) {
    if (!name.endsWith(".hex")) QCOMPARE(ReadFile(dir / name.toStdString()), std::string("old"));
  }
}

std::pair<bool, bool> MainWindowTest::DragAndDrop(const QMimeData& data) {
  // The label supplies the position alone: both events are sent straight to the form, so its own
  // handlers are tested and not the way there from a child.
  const QPoint over = form_->Label2->mapTo(form_.get(), QPoint(2, 2));
  QDragEnterEvent enter(over, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  // Starts as refused, so that an accepted event at the end can only be the form's doing.
  enter.setAccepted(false);
  QCoreApplication::sendEvent(form_.get(), &enter);
  // Sent even where the drag was refused, which a real drag would not do. The two answers can thus
  // be checked apart.
  QDropEvent drop(over, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  drop.setAccepted(false);
  QCoreApplication::sendEvent(form_.get(), &drop);
  return {enter.isAccepted(), drop.isAccepted()};
}

QList<TSeenWindow> MainWindowTest::DropAndConvert(const QMimeData& data) {
  ModalDriver driver;
  // There is no step for an open dialog: if one came up, it would take the first of these, and the
  // list of seen windows would show it.
  driver.Then(ModalDriver::ConfirmProposed()).Then(ModalDriver::PressOk());
  const auto [entered, dropped] = DragAndDrop(data);
  // Waits instead of checking at once, because the flow need not be over when the drop event
  // returns. The lambda gives the macros a function without a result to return from.
  [&] {
    QVERIFY(entered);
    QVERIFY(dropped);
    QTRY_VERIFY(driver.AllStepsTaken());
    // The last step counts as taken while its box may still be closing, so this waits until no
    // modal window is left before files are read.
    QTRY_COMPARE(QApplication::activeModalWidget(), nullptr);
  }();
  driver.Stop();
  return driver.seen();
}

void MainWindowTest::droppedFileRunsTheFlowWithoutTheOpenDialog() {
  WriteBytes(Path("dropped.hex"), kThreeBytes);
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(Path("dropped.hex"))});
  const auto seen = DropAndConvert(data);
  QCOMPARE(seen.size(), 2);  // no open dialog
  QCOMPARE(seen[0].kind, QStringLiteral("save"));
  QCOMPARE(seen[0].text, QStringLiteral("dropped.TXT"));
  QCOMPARE(seen[1].text, QStringLiteral("Conversion Complete"));
  QCOMPARE(ReadBytes(Path("dropped.TXT")), QByteArray(" DB 0x02,0x33,0x7A\r\n"));
  QCOMPARE(form_->OpenDialog1->FileName, Path("dropped.hex"));

  // The next click proposes the dropped file, as if it had been chosen.
  const auto again = ClickConvert({ModalDriver::Cancel(), ModalDriver::PressOk()});
  QCOMPARE(again.size(), 2);
  QCOMPARE(again[0].kind, QStringLiteral("open"));
  QCOMPARE(again[0].text, QStringLiteral("dropped.hex"));
}

void MainWindowTest::droppedNameThatIsNotUtf8KeepsItsBytes_data() {
  QTest::addColumn<QByteArray>("name");  // in the test's folder
  QTest::addColumn<QString>("proposal");
  // F6 is a letter in Latin-1 but not valid UTF-8, so the dialog shows U+FFFD in its place while
  // the file keeps its byte.
  QTest::newRow("the file's name") << QByteArray("dr\xF6pped.hex") << "dr\uFFFDpped.TXT";
  // The dialog cannot show such a folder: it stands in the name field.
  QTest::newRow("its folder's name")
      << QByteArray("f\xF6lder/dropped.hex") << "f\uFFFDlder/dropped.TXT";
}

void MainWindowTest::droppedNameThatIsNotUtf8KeepsItsBytes() {
  // A file manager puts the name's bytes, percent-encoded, into the URL.
  QFETCH(QByteArray, name);
  QFETCH(QString, proposal);
  const TempDir dir;
  const std::filesystem::path input = dir / name.toStdString();
  std::filesystem::create_directories(input.parent_path());
  // Cut on the path's bytes, so a folder name that is not UTF-8 comes through unchanged.
  const std::string output = input.string().substr(0, input.string().size() - 3) + "TXT";
  WriteFile(input, kThreeBytes);
  QMimeData data;
  // Slashes are left out of the encoding and F6 becomes %F6. fromEncoded takes the text as already
  // encoded; building the URL from a QString would have lost the byte.
  data.setUrls({QUrl::fromEncoded(
      "file://" + QByteArray::fromStdString(input.string()).toPercentEncoding("/"))});
  const auto seen = DropAndConvert(data);
  QCOMPARE(seen.size(), 2);
  QCOMPARE(seen[0].text, proposal);
  QCOMPARE(seen[1].text, QStringLiteral("Conversion Complete"));
  QVERIFY(Exists(output));
  QCOMPARE(ReadFile(output), std::string(" DB 0x02,0x33,0x7A\r\n"));
  // A third entry would mean that a file was written under the decoded name as well.
  QCOMPARE(NamesIn(input.parent_path()).size(), 2);  // the input and the output
}

void MainWindowTest::dropsOtherThanOneFileAreRefused_data() {
  // Local names stand in the test's folder: a.hex and b.hex are files,
  // folder.hex is a folder.
  QTest::addColumn<QStringList>("localNames");
  QTest::addColumn<QString>("webAddress");
  QTest::addColumn<bool>("asText");  // the first local name as plain text, no URL
  QTest::newRow("two files") << QStringList{"a.hex", "b.hex"} << QString() << false;
  // The folder's name ends in .hex like a real input, so a check of the name alone would let it
  // through.
  QTest::newRow("a folder") << QStringList{"folder.hex"} << QString() << false;
  // Just one of the two URLs is a local file, so counting the local files is not enough to refuse
  // this.
  QTest::newRow("a file and a web address")
      << QStringList{"a.hex"} << "https://example.org/b.hex" << false;
  QTest::newRow("a web address") << QStringList{} << "https://example.org/a.hex" << false;
  // The path is that of a real file, so the refusal depends on the data having no URL.
  QTest::newRow("a path as text") << QStringList{"a.hex"} << QString() << true;
}

void MainWindowTest::dropsOtherThanOneFileAreRefused() {
  QFETCH(QStringList, localNames);
  QFETCH(QString, webAddress);
  QFETCH(bool, asText);
  WriteBytes(Path("a.hex"), kThreeBytes);
  WriteBytes(Path("b.hex"), kThreeBytes);
  QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("folder.hex")));
  QList<QUrl> urls;
  for (const QString& name : localNames)
    urls << QUrl::fromLocalFile(Path(name));
  if (!webAddress.isEmpty()) urls << QUrl(webAddress);
  QMimeData data;
  if (asText) {
    data.setText(Path(localNames.first()));
  } else {
    data.setUrls(urls);
  }

  ModalDriver driver;
  const auto [entered, dropped] = DragAndDrop(data);
  // A flow that was started with a delay would open its window during this wait and be recorded.
  QTest::qWait(30);
  driver.Stop();
  QVERIFY(!entered);
  QVERIFY(!dropped);
  QCOMPARE(driver.seen().size(), 0);  // no dialog, no box
  // A refused name must not be remembered either, or the next click would propose it.
  QVERIFY(form_->OpenDialog1->FileName.isEmpty());
  // Guards against the edit box taking the drop as text, above all in the row that sends a path as
  // plain text.
  QCOMPARE(form_->txtDirective->text(), QStringLiteral("DB"));
}

// Unlike the tests without windows, this one needs the QApplication that the macro creates, since
// widgets cannot exist without it.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
