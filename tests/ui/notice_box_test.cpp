// SPDX-License-Identifier: MIT
// The notice box: caption and icon by kind, the ways to close it, and its
// size and place for long texts.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <QtTest>

#include "tests/ui/modal_driver.h"
#include "ui/notice_box.h"

using vantrel::NoticeBox;
using vantrel::testing::ModalDriver;

// Opens real notice boxes and checks how they look, how they close and how they are laid out. A
// ModalDriver step has to be queued before each NoticeBox call, because that call returns only
// once its box is closed. The step runs while the box is open, copies what it needs into locals
// captured by reference, and then closes the box. The checks follow in the slot itself, since a
// failed QVERIFY returns only from the function it stands in, and inside a step that would be just
// the lambda.
class NoticeBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void captionAndIconByKind_data();
  void captionAndIconByKind();
  void everyMeansCloses_data();
  void everyMeansCloses();
  void longTextWrapsWithinHalfTheScreen();
};

void NoticeBoxTest::captionAndIconByKind_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QString>("icon");
  QTest::newRow("warning") << int(vantrel::nkWarning) << "Warning"
                           << "warning";
  QTest::newRow("information") << int(vantrel::nkInformation) << "Information"
                               << "information";
}

void NoticeBoxTest::captionAndIconByKind() {
  QFETCH(int, kind);
  QFETCH(QString, caption);
  QFETCH(QString, icon);
  Qt::WindowFlags flags;
  ModalDriver driver;
  driver.Then([&](QWidget* box) {
    flags = box->windowFlags();
    // PressOk() only makes a step, so it is called on the box here; without that the box would
    // stay open and NoticeBox would not return.
    ModalDriver::PressOk()(box);
  });
  NoticeBox(QStringLiteral("Must select input file"), static_cast<vantrel::TNoticeKind>(kind));
  QVERIFY(driver.AllStepsTaken());
  // Exactly one window was seen, so no second box followed and the index 0 below is valid.
  QCOMPARE(driver.seen().size(), 1);
  QCOMPARE(driver.seen()[0].title, caption);
  QCOMPARE(driver.seen()[0].kind, icon);
  QCOMPARE(driver.seen()[0].text, QStringLiteral("Must select input file"));
  QCOMPARE(driver.seen()[0].buttons, QStringList{QStringLiteral("OK")});
  // A close box only: no minimise, maximise or help button.
  QVERIFY(flags & Qt::WindowCloseButtonHint);
  QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                     Qt::WindowContextHelpButtonHint)));
}

void NoticeBoxTest::everyMeansCloses_data() {
  QTest::addColumn<QString>("means");
  QTest::newRow("Enter") << "Enter";
  QTest::newRow("Escape") << "Escape";
  QTest::newRow("click on OK") << "click";
  QTest::newRow("close box") << "close";
}

void NoticeBoxTest::everyMeansCloses() {
  QFETCH(QString, means);
  bool okHadFocus = false, okIsDefault = false;
  ModalDriver driver;
  driver.Then([&](QWidget* box) {
    auto* ok = box->findChild<QPushButton*>(QStringLiteral("okButton"));
    // A missing button leaves both flags false, which fails the checks after the box has closed.
    okHadFocus = ok && box->focusWidget() == ok;
    okIsDefault = ok && ok->isDefault();
    if (means == "Enter") {
      QTest::keyClick(box->windowHandle(), Qt::Key_Return);
    } else if (means == "Escape") {
      QTest::keyClick(box->windowHandle(), Qt::Key_Escape);
    } else if (means == "click") {
      // The click goes to the box's window, so the button's centre is mapped into the box's
      // coordinates.
      QTest::mouseClick(box->windowHandle(), Qt::LeftButton, {},
                        ok->mapTo(box, ok->rect().center()));
    } else {
      box->close();
    }
  });
  NoticeBox(QStringLiteral("Conversion Complete"), vantrel::nkInformation);
  QVERIFY(driver.AllStepsTaken());
  QVERIFY(okHadFocus);
  QVERIFY(okIsDefault);
  QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void NoticeBoxTest::longTextWrapsWithinHalfTheScreen() {
  // 30 times 14 characters plus 14 make 434, too long for one line of the allowed width.
  const QString longText =
      QStringLiteral("A long notice ").repeated(30) + QStringLiteral("that ends here");
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  QRect shortBox, longBox, longMessage, shortMessage;
  bool fixedSize = false;
  auto measure = [](QRect& box, QRect& message) {
    return [&box, &message](QWidget* modal) {
      box = modal->frameGeometry();
      message = modal->findChild<QLabel*>(QStringLiteral("message"))->geometry();
      ModalDriver::PressOk()(modal);
    };
  };
  ModalDriver driver;
  // Steps are taken in the order queued, so the first measures the short box and the second the
  // long one.
  driver.Then(measure(shortBox, shortMessage)).Then([&](QWidget* modal) {
    fixedSize = modal->minimumSize() == modal->maximumSize();
    measure(longBox, longMessage)(modal);
  });
  NoticeBox(QStringLiteral("Short"), vantrel::nkWarning);
  NoticeBox(longText, vantrel::nkWarning);
  QVERIFY(driver.AllStepsTaken());

  QVERIFY(fixedSize);
  QVERIFY2(longMessage.width() <= screen.width() / 2,
           qPrintable(QString::number(longMessage.width())));
  // On a screen 1920 wide, the two width checks together accept 861 to 960.
  QVERIFY(longMessage.width() > screen.width() / 2 - 100);  // it does use the room
  QVERIFY(longMessage.height() >= 3 * shortMessage.height());
  QVERIFY(longBox.height() > shortBox.height());
  QVERIFY(shortBox.width() < longBox.width());
  for (const QRect& box : {shortBox, longBox}) {
    // QRect::center() rounds to whole pixels, hence the tolerance of one: 1920 pixels from 0 have
    // their centre at 959, so 958 to 960 pass.
    QVERIFY(qAbs(box.center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(box.center().y() - screen.center().y()) <= 1);
  }
}

QTEST_MAIN(NoticeBoxTest)
#include "notice_box_test.moc"
