#include "app/message_guard.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <exception>

#include "convert/errors.h"

namespace vantrel {

void ReportException(QObject* /*sender*/) noexcept {
  QString text;
  try {
    throw;
  } catch (const Exception& e) {
    text = QString::fromLocal8Bit(e.Message()) + QLatin1Char('.');
  } catch (const std::exception& e) {
    text = QString::fromLocal8Bit(e.what());
  } catch (...) {
    text = QStringLiteral("Unknown exception.");
  }
  QMessageBox::critical(QApplication::activeWindow(), QCoreApplication::applicationName(), text);
}

}  // namespace vantrel
