// SPDX-License-Identifier: MIT
// The window's flow through a view whose dialogs answer as each case scripts
// them: what it asks, in which order, what it converts and what it shows.
#include "app/toolkit_free/window_presenter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "convert/errors.h"
#include "tests/support/temp_dir.h"

namespace vantrel {
namespace {

using testing::Exists;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// One data record of three bytes and the end-of-file record.
constexpr char kInputRecords[] = ":0300000001AB7F52\r\n:00000001FF\r\n";

// Only the outcome and the path are set; the names used for an alike choice keep their defaults,
// as they have no part in a plain choice.
TFileChoice Chosen(const std::string& path) {
  TFileChoice choice;
  choice.outcome = TFileChoice::TOutcome::Chosen;
  choice.path = path;
  return choice;
}

// Relies on a default-built choice being the cancelled one: the rows that script nothing expect
// the "Must select input file" warning.
TFileChoice Cancelled() {
  return {};
}

// Two files of one folder that the dialog shows as one name.
TFileChoice Alike() {
  TFileChoice choice;
  choice.outcome = TFileChoice::TOutcome::Alike;
  // EF BF BD is U+FFFD, the replacement character. Neither E8 nor E9 followed by '.' is valid
  // UTF-8, so two different names on disk can look the same once shown.
  choice.shownName = "caf\xEF\xBF\xBD.hex";
  choice.alikeNames = {"caf\xE8.hex", "caf\xE9.hex"};
  return choice;
}

// Compared with a whole log entry, so it starts with the "warning: " that ShowNotice of the fake
// view puts before the text.
constexpr char kAlikeNotice[] =
    "warning: Several files show as caf\xEF\xBF\xBD.hex: caf\xE8.hex, caf\xE9.hex. "
    "Rename one of them to choose it.";

// Notes every call in `log`; a thrown value stands for a view that fails.
class TFakeView final : public TWindowView {
 public:
  // The log is held by reference and must outlive the view. The tests hand the same vector to the
  // reporter, which makes the order of calls across the two objects visible.
  explicit TFakeView(std::vector<std::string>& log) : log_(log) {}

  // Both dialogs cancel unless a case says otherwise, so a script sets only the answers its path
  // reaches.
  TFileChoice input = Cancelled();
  TFileChoice output = Cancelled();
  std::string directive = "DB";
  int formatIndex = 0;
  bool runsWork = true;  // false: a view that never runs the blocking work
  std::function<void()> failAtOpen;

  TFileChoice ChooseInput() override {
    log_.push_back("open");
    // The entry is logged before the throw, so a failing dialog still shows up as "open". The test
    // for emptiness matters because calling an empty std::function throws std::bad_function_call.
    if (failAtOpen) failAtOpen();
    return input;
  }
  void ProposeInput(const std::string& path) override { log_.push_back("propose " + path); }
  // The proposal goes into the log but never into the answer: a case that confirms it has to
  // script that same path itself.
  TFileChoice ChooseOutput(const std::string& proposal) override {
    log_.push_back("save " + proposal);
    return output;
  }
  std::string DirectiveText() override {
    log_.push_back("directive");
    return directive;
  }
  int DataFormatIndex() override {
    log_.push_back("format");
    return formatIndex;
  }
  void ShowNotice(const std::string& text, TNoticeKind kind) override {
    // The kind survives only as this prefix; whatever is not nkWarning is logged as information.
    log_.push_back((kind == nkWarning ? "warning: " : "information: ") + text);
  }
  void RunBlockingWork(const std::function<void()>& work) override {
    log_.push_back("work");
    // Runs the work synchronously on the caller's thread, so its effects are complete when this
    // returns and anything it throws passes out through this call.
    if (runsWork) work();
  }

 private:
  std::vector<std::string>& log_;
};

class TFakeReporter final : public TExceptionReporter {
 public:
  explicit TFakeReporter(std::vector<std::string>& log) : log_(log) {}

  bool throwsFromBox = false;

  void ReleaseInput() override { log_.push_back("release"); }
  void ShowError(const Exception& exception) override {
    // The pointer form of the cast gives null for other exceptions, so only an I/O error gets a
    // code: a missing file reads "error: File not found (code 2)".
    const auto* io = dynamic_cast<const EInOutError*>(&exception);
    log_.push_back("error: " + exception.Message() +
                   (io ? " (code " + std::to_string(io->ErrorCode()) + ")" : ""));
    // Thrown after the entry is logged, so a test can still see which error the box was asked to
    // show.
    if (throwsFromBox) throw std::runtime_error("the box cannot be shown");
  }
  // Called inside the handler: the exception is still there to look at.
  void ShowFatalError() override {
    try {
      // Rethrows the exception being handled to learn its type; a thrown 7 is logged as "fatal:
      // int 7". With no exception active, a bare throw calls std::terminate, so this must run
      // inside a handler.
      throw;
    } catch (int value) {
      log_.push_back("fatal: int " + std::to_string(value));
    } catch (...) {
      log_.push_back("fatal: something else");
    }
  }

 private:
  std::vector<std::string>& log_;
};

// One row of the flow table. The script prepares the view before the presenter exists, and the log
// lists every expected call of view and reporter together, in order.
struct TFlowCase {
  const char* name;
  std::function<void(TFakeView&)> script;
  bool drop;  // a file dropped onto the window instead of a click
  std::vector<std::string> log;
  bool converted;  // whether the output holds the conversion afterwards
};

TEST(WindowFlow, AsksConvertsAndShowsInOrder) {
  TempDir dir;
  const std::string input = dir / "prog.hex";
  // The name the presenter should derive: the input's folder and stem, with the extension replaced
  // by .TXT.
  const std::string proposal = dir / "prog.TXT";
  const std::string chosenOutput = dir / "chosen.asm";
  const std::string missing = dir / "missing.hex";
  WriteFile(input, kInputRecords);
  const std::string complete = "information: Conversion Complete";

  const std::vector<TFlowCase> cases = {
      {"open dialog cancelled",
       [](TFakeView&) {},
       false,
       {"open", "warning: Must select input file"},
       false},
      {"several files alike in the open dialog",
       [](TFakeView& v) { v.input = Alike(); },
       false,
       {"open", kAlikeNotice},
       false},
      {"save dialog cancelled",
       [&](TFakeView& v) { v.input = Chosen(input); },
       false,
       {"open", "save " + proposal, "warning: Must select output file"},
       false},
      {"several files alike in the save dialog",
       [&](TFakeView& v) {
         v.input = Chosen(input);
         v.output = Alike();
       },
       false,
       {"open", "save " + proposal, kAlikeNotice},
       false},
      {"proposal confirmed",
       [&](TFakeView& v) {
         v.input = Chosen(input);
         v.output = Chosen(proposal);
       },
       false,
       {"open", "save " + proposal, "directive", "format", "work", complete},
       true},
      {"input missing",
       [&](TFakeView& v) {
         // A missing input goes unnoticed until the work runs: the save dialog, the directive and
         // the format all come first, then the release and the error.
         v.input = Chosen(missing);
         v.output = Chosen(proposal);
       },
       false,
       {"open", "save " + dir / "missing.TXT", "directive", "format", "work", "release",
        "error: File not found (code 2)"},
       false},
      {"dropped file",
       [&](TFakeView& v) { v.output = Chosen(proposal); },
       true,
       {"propose " + input, "save " + proposal, "directive", "format", "work", complete},
       true},
      {"dropped file, save dialog cancelled",
       [](TFakeView&) {},
       true,
       {"propose " + input, "save " + proposal, "warning: Must select output file"},
       false},
      {"the conversion runs only as the view's blocking work",
       [&](TFakeView& v) {
         // The completion notice still appears although the work was skipped, so only the absent
         // output file shows that the conversion happens inside the work and nowhere else.
         v.input = Chosen(input);
         v.output = Chosen(proposal);
         v.runsWork = false;
       },
       false,
       {"open", "save " + proposal, "directive", "format", "work", complete},
       false},
      {"an EAbort ends the click silently",
       [](TFakeView& v) { v.failAtOpen = [] { throw EAbort(); }; },
       false,
       {"open", "release"},
       false},
      {"an object that is no Exception is fatal",
       [](TFakeView& v) { v.failAtOpen = [] { throw 7; }; },
       false,
       {"open", "release", "fatal: int 7"},
       false},
  };
  for (const TFlowCase& flow : cases) {
    SCOPED_TRACE(flow.name);
    std::vector<std::string> log;
    TFakeView view(log);
    TFakeReporter reporter(log);
    flow.script(view);
    TWindowPresenter presenter(view, reporter);
    if (flow.drop) {
      presenter.Drop(input);
    } else {
      presenter.Click();
    }
    // Compares whole vectors, so an extra, missing or reordered call fails the case.
    EXPECT_EQ(log, flow.log);
    if (flow.converted) {
      EXPECT_EQ(ReadFile(proposal), " DB 0x01,0xAB,0x7F\r\n");
    } else {
      EXPECT_FALSE(Exists(proposal));
    }
    // The rows share one folder, so a converted row's output would make the next row that expects
    // no file fail. Where nothing was written the removal fails, and its result is ignored.
    std::remove(proposal.c_str());
  }
}

TEST(WindowFlow, RunTakesTheDirectiveAndTheFormatAsTheWindowShowsThem) {
  struct TSettingsCase {
    std::string directive;
    int formatIndex;
    std::string output;
  };
  // A space is added on each side of the directive and its own spaces are kept, so " dc.b " yields
  // two before and two after, and an empty one leaves two spaces. Indexes -1 and 2 give the same
  // output as item 0.
  const std::vector<TSettingsCase> cases = {
      {"DB", 0, " DB 0x01,0xAB,0x7F\r\n"},         {"DB", 1, " DB 001h,0ABh,07Fh\r\n"},
      {" dc.b ", 1, "  dc.b  001h,0ABh,07Fh\r\n"}, {"", 0, "  0x01,0xAB,0x7F\r\n"},
      {"DB", -1, " DB 0x01,0xAB,0x7F\r\n"},  // no item checked
      {"DB", 2, " DB 0x01,0xAB,0x7F\r\n"},   // past the items
  };
  TempDir dir;
  const std::string input = dir / "prog.hex";
  const std::string output = dir / "out.asm";
  WriteFile(input, kInputRecords);
  for (const TSettingsCase& settings : cases) {
    SCOPED_TRACE("directive '" + settings.directive + "', item " +
                 std::to_string(settings.formatIndex));
    std::vector<std::string> log;
    TFakeView view(log);
    TFakeReporter reporter(log);
    view.input = Chosen(input);
    view.output = Chosen(output);
    view.directive = settings.directive;
    view.formatIndex = settings.formatIndex;
    // The presenter is a temporary that lives until the end of this statement, so the click has
    // finished before the output is read.
    TWindowPresenter(view, reporter).Click();
    EXPECT_EQ(ReadFile(output), settings.output);
  }
}

// The proposal is made from the file chosen now, not from an earlier output,
// and from its bytes, whatever they are (the second input is never opened).
TEST(WindowFlow, SaveDialogProposesTheNameMadeFromTheChosenInput) {
  TempDir dir;
  const std::string first = dir / "first.hex";
  WriteFile(first, kInputRecords);
  std::vector<std::string> log;
  TFakeView view(log);
  TFakeReporter reporter(log);
  // One presenter serves both clicks; a fresh one for each could not reveal an output name carried
  // over from the first.
  TWindowPresenter presenter(view, reporter);
  view.input = Chosen(first);
  view.output = Chosen(dir / "chosen.asm");
  presenter.Click();
  view.input = Chosen(dir / "caf\xE9.hex");
  // Cancelling ends the second click at the save dialog, so its input need not exist and
  // chosen.asm keeps the first conversion.
  view.output = Cancelled();
  presenter.Click();
  // The / binds tighter than the +, so the path is joined first and "save " is put before the
  // result.
  const std::vector<std::string> expected = {"save " + dir / "first.TXT",
                                             "save " + dir / "caf\xE9.TXT"};
  std::vector<std::string> proposals;
  for (const std::string& entry : log)
    if (entry.starts_with("save ")) proposals.push_back(entry);
  EXPECT_EQ(proposals, expected);
  EXPECT_EQ(ReadFile(dir / "chosen.asm"), " DB 0x01,0xAB,0x7F\r\n");
}

// A box that fails leaves the flow as it was: nothing escapes the click.
TEST(WindowFlow, ReporterThatThrowsLeavesTheClickNormally) {
  TempDir dir;
  std::vector<std::string> log;
  TFakeView view(log);
  TFakeReporter reporter(log);
  // The missing input below provokes the error box, which then throws a std::runtime_error of its
  // own.
  reporter.throwsFromBox = true;
  view.input = Chosen(dir / "missing.hex");
  view.output = Chosen(dir / "out.asm");
  TWindowPresenter(view, reporter).Click();
  // An assertion that stops the test, because back() on an empty vector is undefined.
  ASSERT_FALSE(log.empty());
  // Being the last entry, it also shows that the box's own failure is not reported in turn,
  // neither as a second error nor as a fatal one.
  EXPECT_EQ(log.back(), "error: File not found (code 2)");
  EXPECT_FALSE(Exists(dir / "out.asm"));
}

}  // namespace
}  // namespace vantrel
