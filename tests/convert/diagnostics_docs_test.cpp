// SPDX-License-Identifier: MIT
// README.md's table of diagnostics and the manual page's list hold what
// kDiagnosticKinds says: the same kinds in the same order, each with its
// level, what it finds and its example messages.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "convert/hex/diagnostics.h"

namespace vantrel {
namespace {

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

std::string LevelName(TSeverity level) {
  return level == TSeverity::Error ? "error" : "warning";
}

// Each `literal` of a kind's text in the manual page's bold.
std::string ManText(std::string_view text) {
  std::string out;
  bool open = false;
  for (const char c : text) {
    if (c == '`') {
      out += open ? "\\fR" : "\\fB";
      open = !open;
    } else {
      out += c;
    }
  }
  return out;
}

std::string Messages(const TDiagnosticKind& kind, std::string_view before, std::string_view after) {
  std::string out;
  for (const std::string_view message : kind.messages) {
    if (message.empty()) continue;
    if (!out.empty()) out += ", ";
    out += before;
    out += message;
    out += after;
  }
  return out;
}

TEST(DiagnosticsDocs, ReadmeTableFollowsTheKinds) {
  std::vector<std::string> expected;
  for (const TDiagnosticKind& kind : kDiagnosticKinds) {
    if (!kind.documented) continue;
    expected.push_back("| " + LevelName(kind.level) + " | " + std::string(kind.found) + " | " +
                       Messages(kind, "`", "`") + " |");
  }
  std::vector<std::string> rows;
  for (const std::string& line : Lines(VANTREL_SOURCE_DIR "/README.md")) {
    if (line.starts_with("| error |") || line.starts_with("| warning |")) rows.push_back(line);
  }
  EXPECT_EQ(rows, expected);
}

TEST(DiagnosticsDocs, ManualPageListFollowsTheKinds) {
  std::vector<std::string> expected;
  for (const TDiagnosticKind& kind : kDiagnosticKinds) {
    if (!kind.documented) continue;
    expected.push_back(LevelName(kind.level) + ": " + Messages(kind, "\\fB", "\\fR"));
    expected.push_back(ManText(kind.found));
  }
  // The tag and the text of every .TP item whose tag is a level.
  const std::vector<std::string> lines =
      Lines(VANTREL_SOURCE_DIR "/packaging/vantrel-convert.1.in");
  std::vector<std::string> items;
  for (std::size_t i = 0; i + 2 < lines.size(); ++i) {
    if (lines[i] == ".TP" &&
        (lines[i + 1].starts_with("error: ") || lines[i + 1].starts_with("warning: "))) {
      items.push_back(lines[i + 1]);
      items.push_back(lines[i + 2]);
    }
  }
  EXPECT_EQ(items, expected);
}

}  // namespace
}  // namespace vantrel
