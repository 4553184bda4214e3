// SPDX-License-Identifier: MIT
#include "app/toolkit_free/window_presenter.h"

#include "app/toolkit_free/format_choice.h"
#include "convert/conversion.h"

namespace vantrel {
namespace {

// The names are the files' own bytes: the view escapes what a box cannot show.
std::string AlikeNotice(const TFileChoice& choice) {
  std::string names;
  for (const std::string& name : choice.alikeNames) {
    // The separator goes before each name but the first: "a" and "b" give "a, b".
    if (!names.empty()) names += ", ";
    names += name;
  }
  return "Several files show as " + choice.shownName + ": " + names +
         ". Rename one of them to choose it.";
}

}  // namespace

// The whole path runs inside the guard, because an exception leaving this noexcept method would
// end the program.
void TWindowPresenter::Click() noexcept {
  MessageGuard(errors_, [this] {
    const TFileChoice input = view_.ChooseInput();
    if (Chosen(input, "Must select input file")) ConvertInput(input.path);
  });
}

// Skips ChooseInput and its check: the path is shown to the view and goes straight on to the
// choice of an output.
void TWindowPresenter::Drop(const std::string& path) noexcept {
  MessageGuard(errors_, [this, &path] {
    view_.ProposeInput(path);
    ConvertInput(path);
  });
}

// Runs within its caller's guard, so it may throw. The view's options are read only after an
// output is chosen, and so are those in force when the conversion starts.
void TWindowPresenter::ConvertInput(const std::string& input) {
  const TFileChoice output = view_.ChooseOutput(SuggestOutputName(input));
  if (!Chosen(output, "Must select output file")) return;
  TConversionOptions options;
  options.directiveText = view_.DirectiveText();
  options.format = DataFormatFromIndex(view_.DataFormatIndex());
  // An exception leaves the flow here: the guard shows it, and no notice.
  view_.RunBlockingWork(
      [&] { ConvertHexFile(TRunFile::Named(input), TRunFile::Named(output.path), options); });
  view_.ShowNotice("Conversion Complete", nkInformation);
}

// Tells the user why a choice fails before returning false, so callers simply stop.
bool TWindowPresenter::Chosen(const TFileChoice& choice, const char* cancelNotice) {
  switch (choice.outcome) {
    case TFileChoice::TOutcome::Chosen:
      return true;
    case TFileChoice::TOutcome::Cancelled:
      view_.ShowNotice(cancelNotice, nkWarning);
      return false;
    case TFileChoice::TOutcome::Alike:
      view_.ShowNotice(AlikeNotice(choice), nkWarning);
      return false;
  }
  // Reached only by a value outside the enumerators, which counts as not chosen.
  return false;
}

}  // namespace vantrel
