#include "ui/program.h"

#include <QByteArray>

#include "app/application.h"
#include "convert/write_signals.h"
#include "ui/file_names.h"
#include "ui/main.h"
#include "ui/pictures.h"

namespace vantrel {

int RunWindowProgram(int argc, char** argv, const TCreateForms& started) {
  IgnoreWriteSignals();
  // The argument's own bytes: a name that is not valid UTF-8 keeps them.
  const QByteArray proposed = argc == 2 ? ArgumentPath(argv[1]) : QByteArray();
  return RunProgram(argv[0], ChipIcon(), [&](TApplication& application) {
    application.CreateMainForm(Form1);
    if (!proposed.isEmpty()) Form1->ProposeInput(proposed);
    if (started) started(application);
  });
}

}  // namespace vantrel
