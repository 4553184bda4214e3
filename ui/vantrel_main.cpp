// SPDX-License-Identifier: MIT
// vantrel: the window program's entry (program.h).
#include "ui/program.h"

int main(int argc, char** argv) {
  return vantrel::WindowProgramMain(argc, argv);
}
