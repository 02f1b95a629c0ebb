// Fixtures for the report and dendrogram tests: workspaces built from a
// list of links, and a printer that records what a report prints.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <utility>

#include "core/workspace.h"
#include "io/print_statement.h"
#include "report/dendrogram_state.h"
#include "support/fake_devices.h"

namespace grovan::testing {

// Case i + 2 was absorbed into `partner` at `level`.
struct Link {
  long partner;
  float level;
};

// A workspace of links.size() + 1 cases, one variable, with the links in
// mergePartner and mergeLevel.  The cases are named from `names`, and
// "C1", "C2", ... where `names` runs out.
Workspace linkedWorkspace(const std::vector<Link>& links,
                          const std::vector<std::string>& names = {});

// The five cases AMBER .. ELM: 2 into 1 at 3.15, 3 into 1 at 2.15,
// 4 into 1 at 0.95, 5 into 2 at 1.55.
Workspace fiveCaseWorkspace();

// A workspace with the dendrogram's tables for its case count, for the
// tests that look at both alike (ws.mergeLevel(i), ws.blockEnd(p)).
struct LaidOutWorkspace : Workspace, DendrogramState {
  LaidOutWorkspace(Workspace&& ws)  // NOLINT: converts the fixtures above
      : Workspace(std::move(ws)), DendrogramState(CASE_COUNT) {}
};

// A print-statement layer over a fake console and printer.
struct PrinterCapture {
  FakeConsole console = FakeConsole::redirected();
  FakePrinter printer;
  PrintStatements out{console, printer};
  const std::string& bytes() const { return printer.bytes; }
};

// The lines, each followed by CR LF.
std::string printerLines(std::initializer_list<std::string_view> lines);

// A text padded with blanks to `width` characters.
std::string padded(std::string_view text, std::size_t width);

// The printer bytes split at CR LF; a last piece without CR LF is kept.
std::vector<std::string> splitPrinterLines(const std::string& bytes);

// The whole content of a file; fails the test when it cannot be read.
std::string readWholeFile(const std::string& path);

}  // namespace grovan::testing
