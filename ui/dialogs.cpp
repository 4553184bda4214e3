// SPDX-License-Identifier: MIT
#include "ui/dialogs.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QStringList>
#include <QWidget>

#include "app/modal.h"
#include "app/placement.h"

namespace vantrel {
namespace {

// "Hex Files|*.hex" in Qt's notation: "Hex Files (*.hex)".
QStringList NameFilters(const QString& filter) {
  QStringList result;
  const QStringList parts = filter.split(QLatin1Char('|'));
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    result << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
  }
  return result;
}

}  // namespace

TCommonFileDialog::TCommonFileDialog(TKind kind, QObject* owner) : QObject(owner), kind_(kind) {}

bool TCommonFileDialog::Execute() {
  QWidget* ownerWidget = qobject_cast<QWidget*>(parent());
  QFileDialog dialog(ownerWidget ? ownerWidget->window() : nullptr);
  PlaceByFrame(dialog, 3);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setAcceptMode(kind_ == TKind::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  const QStringList filters = NameFilters(Filter);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  dialog.setDefaultSuffix(DefaultExt);

  // Always a folder of our own choosing, never one remembered from elsewhere:
  // the nearest one on the proposed path that the dialog can show, with the
  // rest of the path in the name field, so that confirming keeps it all.
  const QFileInfo proposed(FileName);
  const bool hasFolder = FileName.contains(QLatin1Char('/'));
  QString folder = hasFolder ? proposed.absolutePath() : QDir::currentPath();
  while (!QDir(folder).exists() && folder != QLatin1String("/")) {
    folder = QFileInfo(folder).absolutePath();
  }
  dialog.setDirectory(folder);
  if (!FileName.isEmpty()) {
    dialog.selectFile(hasFolder ? QDir(folder).relativeFilePath(proposed.absoluteFilePath())
                                : proposed.fileName());
  }

  auto* readOnly = new QCheckBox(QStringLiteral("Open as read-only"), &dialog);
  readOnly->setObjectName(QStringLiteral("readOnlyCheck"));
  readOnly->setChecked(readOnlyChecked_);
  if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
    grid->addWidget(readOnly, grid->rowCount(), 1);
  }

  if (ExecModal(dialog) != QDialog::Accepted) return false;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.size() != 1) return false;
  FileName = chosen.first();
  readOnlyChecked_ = readOnly->isChecked();
  return true;
}

}  // namespace vantrel
