// SPDX-License-Identifier: MIT
// Paths as bytes: an argument made absolute, a dropped URL, and the text a
// dialog gives matched against real entries whose names are not UTF-8.
#include <unistd.h>

#include <QFile>
#include <QUrl>
#include <QtTest>
#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"
#include "ui/file_names.h"

using vantrel::testing::TempDir;

namespace {

QByteArray Bytes(const std::string& path) {
  return QByteArray::fromStdString(path);
}

}  // namespace

class FileNamesTest : public QObject {
  Q_OBJECT

 private slots:
  void argumentPath_data();
  void argumentPath();
  void droppedPath_data();
  void droppedPath();
  void chosenPathAlongFoldersThatAreNotUtf8();
};

void FileNamesTest::argumentPath_data() {
  QTest::addColumn<QByteArray>("argument");
  QTest::addColumn<QByteArray>("expected");  // "@" stands for the current folder
  QTest::newRow("a name") << QByteArray("prog.hex") << QByteArray("@/prog.hex");
  QTest::newRow("not UTF-8") << QByteArray("caf\xE9.hex") << QByteArray("@/caf\xE9.hex");
  QTest::newRow("dot and repeated slashes")
      << QByteArray("./sub//a.hex") << QByteArray("@/sub/a.hex");
  QTest::newRow("up a folder") << QByteArray("sub/../b.hex") << QByteArray("@/b.hex");
  QTest::newRow("absolute, cleaned")
      << QByteArray("/x/./y/../z\xFF.hex") << QByteArray("/x/z\xFF.hex");
  QTest::newRow("above the root") << QByteArray("/../a") << QByteArray("/a");
  QTest::newRow("empty") << QByteArray() << QByteArray();
}

void FileNamesTest::argumentPath() {
  QFETCH(QByteArray, argument);
  QFETCH(QByteArray, expected);
  // The current folder's own name is not UTF-8 either.
  const TempDir dir;
  const std::string current = dir / "d\xE8";
  QVERIFY(std::filesystem::create_directory(current));
  const std::filesystem::path before = std::filesystem::current_path();
  QCOMPARE(::chdir(current.c_str()), 0);
  const QByteArray path = vantrel::ArgumentPath(argument.constData());
  std::filesystem::current_path(before);
  expected.replace("@", Bytes(current));
  QCOMPARE(path, expected);
}

void FileNamesTest::droppedPath_data() {
  QTest::addColumn<QByteArray>("url");
  QTest::addColumn<QByteArray>("path");
  QTest::newRow("percent-encoded Latin-1")
      << QByteArray("file:///tmp/caf%E9.hex") << QByteArray("/tmp/caf\xE9.hex");
  QTest::newRow("UTF-8, space and percent sign")
      << QByteArray("file:///tmp/%C3%A9%20a%25.hex") << QByteArray("/tmp/\xC3\xA9 a%.hex");
  QTest::newRow("a host") << QByteArray("file://host/x.hex") << QByteArray("//host/x.hex");
  QTest::newRow("not a file") << QByteArray("https://example.org/a.hex") << QByteArray();
}

void FileNamesTest::droppedPath() {
  QFETCH(QByteArray, url);
  QFETCH(QByteArray, path);
  QCOMPARE(vantrel::DroppedPath(QUrl::fromEncoded(url)), path);
}

void FileNamesTest::chosenPathAlongFoldersThatAreNotUtf8() {
  const TempDir dir;
  QVERIFY(std::filesystem::create_directory(dir / "d\xE9"));
  vantrel::testing::WriteFile(dir / "d\xE9/f\xFF.hex", "x");
  const auto shown = [](const std::string& path) { return QFile::decodeName(Bytes(path)); };

  // An existing file and a new name, each in a folder found by its bytes.
  const auto file = vantrel::ChosenPath(shown(dir / "d\xE9/f\xFF.hex"), {});
  QCOMPARE(file.path, Bytes(dir / "d\xE9/f\xFF.hex"));
  QVERIFY(file.alike.isEmpty());
  QCOMPARE(vantrel::ChosenPath(shown(dir / "d\xE9/new.asm"), {}).path,
           Bytes(dir / "d\xE9/new.asm"));
  // A name that no entry shows as is its text's UTF-8.
  QCOMPARE(vantrel::ChosenPath(shown(dir / "d\xE9/n\xFE.asm"), {}).path,
           Bytes(dir / "d\xE9/n\xEF\xBF\xBD.asm"));

  // A second folder that shows alike makes the folder ambiguous, unless the
  // text is the proposal's, left as it stood.
  QVERIFY(std::filesystem::create_directory(dir / "d\xE8"));
  const auto ambiguous = vantrel::ChosenPath(shown(dir / "d\xE9/f\xFF.hex"), {});
  QVERIFY(ambiguous.path.isEmpty());
  QCOMPARE(ambiguous.alike, (QList<QByteArray>{Bytes(dir / "d\xE8"), Bytes(dir / "d\xE9")}));
  const QByteArray proposed = Bytes(dir / "d\xE9/f\xFF.hex");
  QCOMPARE(vantrel::ChosenPath(shown(dir / "d\xE9/f\xFF.hex"), proposed).path, proposed);
}

QTEST_GUILESS_MAIN(FileNamesTest)
#include "file_names_test.moc"
