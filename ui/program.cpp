#include "ui/program.h"

#include <QFile>
#include <QFileInfo>

#include "app/application.h"
#include "convert/write_signals.h"
#include "ui/main.h"
#include "ui/pictures.h"

namespace vantrel {

int RunWindowProgram(int argc, char** argv, const TCreateForms& started) {
  IgnoreWriteSignals();
  const QString proposed = argc == 2 ? QFile::decodeName(argv[1]) : QString();
  return RunProgram(argv[0], ChipIcon(), [&](TApplication& application) {
    application.CreateMainForm(Form1);
    if (!proposed.isEmpty()) Form1->OpenDialog1->FileName = QFileInfo(proposed).absoluteFilePath();
    if (started) started(application);
  });
}

}  // namespace vantrel
