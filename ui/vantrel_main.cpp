// SPDX-License-Identifier: MIT
// vantrel: the window program's entry (program.h).
#include "convert/io/standard_descriptors.h"
#include "ui/program.h"

int main(int argc, char** argv) {
  // Before anything is opened: no file, and no connection to the display,
  // may become a standard stream.
  if (!vantrel::OpenClosedStandardDescriptors()) return 1;
  return vantrel::WindowProgramMain(argc, argv);
}
