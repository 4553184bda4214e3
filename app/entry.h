// RunProgram: the program's start-up sequence, its outermost handler and its
// halt, with the forms to create given by the caller, so that tests can run
// the same steps with forms of their own.
//
// Steps: (1) the application object (application.h), whose destruction is
// registered as the last clean-up step; (2) its Initialize(); (3)
// createForms(application), which calls CreateMainForm; (4) RunMessageLoop().
// Then the clean-up steps run and the result is 0. An exception that escapes
// any step shows FatalErrorBox; then the clean-up steps registered so far run
// and the result is 1.
#ifndef VANTREL_APP_ENTRY_H_
#define VANTREL_APP_ENTRY_H_

namespace vantrel {

class TApplication;

using TCreateForms = void (*)(TApplication& application);

int RunProgram(const char* argv0, TCreateForms createForms) noexcept;

}  // namespace vantrel

#endif  // VANTREL_APP_ENTRY_H_
