// SPDX-License-Identifier: MIT
// The main window's flow, apart from any window toolkit: a click of the
// Convert button, or a file dropped onto the window, runs through the file
// dialogs, the conversion and the notices. A window implements TWindowView;
// its TWindowPresenter decides what happens, in which order, with which texts.
#ifndef VANTREL_APP_TOOLKIT_FREE_WINDOW_PRESENTER_H_
#define VANTREL_APP_TOOLKIT_FREE_WINDOW_PRESENTER_H_

#include <functional>
#include <string>
#include <vector>

#include "app/toolkit_free/message_guard.h"

namespace vantrel {

// The notice boxes: nkWarning is captioned "Warning" and carries the warning
// icon, nkInformation "Information" and the information icon.
enum TNoticeKind { nkWarning, nkInformation };

// What a file dialog ended with.
struct TFileChoice {
  enum class TOutcome { Cancelled, Chosen, Alike };
  TOutcome outcome = TOutcome::Cancelled;
  // Chosen: the file's path, as the file system's bytes.
  std::string path;
  // Alike: several files show as the chosen name, so that the dialog cannot
  // tell which one is meant: the name as the dialog shows it (UTF-8), and
  // the names of those files as their bytes, in byte order.
  std::string shownName;
  std::vector<std::string> alikeNames;
};

// What the flow needs of a window, which a window toolkit implements. Paths
// are the file system's bytes. What a member throws ends the flow as a
// failure (TWindowPresenter).
class TWindowView {
 public:
  // Runs the open dialog, which proposes the last input: the file chosen
  // there last, or the one given to ProposeInput since. A chosen file becomes
  // the last input; a cancel, or several files alike, leaves it as it was.
  virtual TFileChoice ChooseInput() = 0;
  // Makes `path` the last input, as if it had been chosen in the open dialog.
  virtual void ProposeInput(const std::string& path) = 0;
  // Runs the save dialog, proposing `proposal` in place of what it held.
  virtual TFileChoice ChooseOutput(const std::string& proposal) = 0;
  // The directive's text as it stands, in the bytes a run takes.
  virtual std::string DirectiveText() = 0;
  // The index of the data format group's checked item; -1 for none.
  virtual int DataFormatIndex() = 0;
  // Shows `text` in a notice box of `kind`; returns when the box is closed.
  // The text is UTF-8 but for the bytes of file names, which may be anything:
  // the box shows every control character and every byte that is not UTF-8
  // as an escape.
  virtual void ShowNotice(const std::string& text, TNoticeKind kind) = 0;
  // Runs `work`, during which the window handles no events, maybe for ever
  // (an endless input, a FIFO that waits for a writer); what `work` throws
  // goes on to the caller.
  virtual void RunBlockingWork(const std::function<void()>& work) = 0;

 protected:
  ~TWindowView() = default;
};

class TWindowPresenter {
 public:
  // Drives `view`; `errors` shows what fails. Both outlive the presenter.
  TWindowPresenter(TWindowView& view, TExceptionReporter& errors) noexcept
      : view_(view), errors_(errors) {}

  // The click of the Convert button: the open dialog; the save dialog,
  // proposing SuggestOutputName (convert/conversion.h) of the input; the
  // conversion with the directive and the format that the window shows then,
  // as blocking work; then the notice "Conversion Complete". A cancelled
  // dialog ends the click with the warning "Must select input file" or "Must
  // select output file", and several files alike with a warning that names
  // them, before any file is touched. A failed conversion, or any other
  // exception, ends the click through `errors`, as the message guard reports
  // it (message_guard.h): no notice follows.
  void Click() noexcept;

  // A file dropped onto the window: `path` becomes the last input and the
  // click's flow runs from the save dialog on.
  void Drop(const std::string& path) noexcept;

 private:
  void ConvertInput(const std::string& input);
  // True for a chosen file; otherwise the warning that ends the flow.
  bool Chosen(const TFileChoice& choice, const char* cancelNotice);

  TWindowView& view_;
  TExceptionReporter& errors_;
};

}  // namespace vantrel

#endif  // VANTREL_APP_TOOLKIT_FREE_WINDOW_PRESENTER_H_
