#include "ui/program.h"

#include <QFile>
#include <QFileInfo>
#include <csignal>

#include "app/application.h"
#include "ui/main.h"
#include "ui/pictures.h"

namespace vantrel {

int RunWindowProgram(int argc, char** argv, const TCreateForms& started) {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  const QString proposed = argc == 2 ? QFile::decodeName(argv[1]) : QString();
  return RunProgram(argv[0], ChipIcon(), [&](TApplication& application) {
    application.CreateMainForm(Form1);
    if (!proposed.isEmpty()) Form1->OpenDialog1->FileName = QFileInfo(proposed).absoluteFilePath();
    if (started) started(application);
  });
}

}  // namespace vantrel
