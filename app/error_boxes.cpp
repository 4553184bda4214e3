// SPDX-License-Identifier: MIT
#include "app/error_boxes.h"

#include <cxxabi.h>

#include <QApplication>
#include <QByteArray>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

#include "app/default_title.h"
#include "app/message_box.h"
#include "app/modal.h"
#include "app/throw_site.h"
#include "app/visible_name.h"
#include "convert/errors.h"

namespace vantrel {
namespace {

// "vantrel::EInOutError" gives "EInOutError"; template arguments are kept.
QString UnqualifiedName(const char* mangled) {
  int status = 0;
  // __cxa_demangle returns a malloc buffer, hence free as the deleter; when it fails, the mangled
  // name is used instead.
  std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
  QString name = QString::fromLatin1(status == 0 && demangled ? demangled.get() : mangled);
  const qsizetype templateStart = name.indexOf(QLatin1Char('<'));
  // Searching back from the first "<" passes over scopes inside template arguments: "a::B<c::D>"
  // is searched from 4, has its "::" at 1 and gives "B<c::D>".
  const qsizetype lastScope =
      name.lastIndexOf(QStringLiteral("::"), templateStart < 0 ? -1 : templateStart);
  return lastScope < 0 ? name : name.mid(lastScope + 2);
}

}  // namespace

void ErrorBox(const Exception& exception) {
  const QString title = QCoreApplication::applicationName();
  TMessageBox box(ActiveOrMainForm(), title,
                  VisibleName(QByteArray::fromStdString(WithFullStop(exception.Message()))),
                  TBoxIcon::Critical);
  box.setObjectName(QStringLiteral("errorBox"));
  box.setWindowModality(Qt::ApplicationModal);
  ExecModal(box);
}

TFatalError DescribeCurrentException() noexcept {
  TFatalError error;
  // An exception leaving this noexcept function would terminate the program. The fields are filled
  // in turn, so the class name and address survive a failure while the message is built.
  try {
    const std::type_info* type = abi::__cxa_current_exception_type();
    error.className = type ? UnqualifiedName(type->name()) : QStringLiteral("Unknown");
    error.address = ThrowSiteOffset(LastThrowSite());
    try {
      // Rethrowing lets the handlers below sort the exception by type. With none being handled,
      // this would call std::terminate.
      throw;
    } catch (const Exception& e) {
      error.message = VisibleName(QByteArray::fromStdString(e.Message()));
    } catch (const std::exception& e) {
      error.message = VisibleName(QByteArray(e.what()));
    } catch (...) {
    }
  } catch (...) {
    // Out of memory while describing: what has been gathered is shown.
  }
  return error;
}

QString FatalErrorText(const TFatalError& error, const QString& executablePath) {
  // Cut before escaping, so the limit counts the name's own characters and the escaped text may be
  // longer.
  const QString module = VisibleText(QFileInfo(executablePath).fileName().left(63));
  const QString message = VisibleText(error.message);
  const bool needsStop = !message.isEmpty() && !message.endsWith(QLatin1Char('.'));
  // The strings go in through one arg call, so a "%1" inside the message is not replaced. The
  // address keeps its low 32 bits, zero-padded: 0x1a2b shows as 00001A2B.
  return QStringLiteral("Exception %1 in module %2 at %3.\n%4%5")
      .arg(error.className, module,
           QStringLiteral("%1").arg(error.address & 0xFFFFFFFFu, 8, 16, QLatin1Char('0')).toUpper(),
           message, needsStop ? QStringLiteral(".") : QString());
}

void FatalErrorBox(const TFatalError& error) {
  const QString text = FatalErrorText(error, ExecutablePath());
  // The cast also fails for a plain QCoreApplication, which cannot show widgets.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    return;
  }
  TMessageBox box(nullptr, QStringLiteral("Application Error"), text, TBoxIcon::Critical);
  box.setObjectName(QStringLiteral("fatalErrorBox"));
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace vantrel
