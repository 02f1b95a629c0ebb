// One long redirected session of the real program: thousands of analyses
// through every combination the menus allow, the printer a spool file.
// Every report must come out whole and equal to the one the same choices
// give alone; the memory must not grow; and the work of an analysis must
// not grow with the count: the program reads each answer once, writes each
// byte once, and makes as many writes for an analysis late in the run as
// early on.  The work is counted (bytes and system calls, which no other
// load on the machine changes), not timed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/dialogue_script.h"
#include "support/piped_session.h"
#include "support/run_binary.h"
#include "support/sanitizer_build.h"

namespace grovan::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view CLOSING_PROMPT = "ANOTHER CASE (Y/N)? ";

// Under the sanitizers every byte costs far more: smaller counts keep CI
// within minutes.
constexpr int SHORT_RUN = SANITIZED_BUILD ? 200 : 1000;
constexpr int LONG_RUN = SANITIZED_BUILD ? 2000 : 10000;
// The sanitizer's allocator holds freed blocks back in a quarantine, which
// fills over thousands of analyses; leaks there are the leak checker's to
// find.  The plain build holds the program to a few hundred kilobytes.
constexpr long GROWTH_BOUND_KB = SANITIZED_BUILD ? 4096 : 300;
// What the sanitizers' own writes may add to a run's (below).
constexpr long SANITIZER_PROBE_BYTES = SANITIZED_BUILD ? 1024 : 0;

struct SoakRun {
  std::optional<ExitStatus> status;
  std::string printed;
  std::string errors;
  std::size_t menus = 0;
  std::size_t refusals = 0;
  long residentAfterFirst = -1;  // kB, at the closing question of the first cycle
  long residentAtLast = -1;      // kB, at the last closing question
  long peakAtLast = -1;          // kB, VmHWM at the last closing question
  double seconds = 0;            // wall time of the whole run
  double cpuSeconds = 0;         // the program's processor time before the final "N"
  // The program's reads and writes from the first closing question to the
  // last, what it was sent and what it showed and printed meanwhile.
  IoCounts ioAfterFirst, ioAtLast;
  std::size_t sentBetween = 0;
  int analysesBetween = 0;
  std::size_t screenAtLast = 0;
};

// The report that one analysis prints when it is the only one of a run.
std::string reportAlone(const Choice& choice) {
  const std::string folder = makeTempFolder();
  const std::string printer = folder + "/printer";
  const BinaryRun run = runGrovan({"--printer", printer}, answersFor(choice) + "N\n");
  EXPECT_EQ(run.exitCode, 0) << describe(choice) << "\n" << run.screen;
  std::string report = readFile(printer);
  std::remove(printer.c_str());
  rmdir(folder.c_str());
  return report;
}

// `analyses` analyses cycling through the choices.  The input is fed
// through a pipe in two pieces, so that the memory can be read once the
// first cycle of the choices is done (by then every path of the program
// has run once and its code is paged in) and again before the final "N".
SoakRun runSoak(int analyses, const std::vector<Choice>& choices) {
  const std::string folder = makeTempFolder();
  const std::string printer = folder + "/printer";
  SoakRun soak;
  const auto start = std::chrono::steady_clock::now();
  {
    PipedSession session(GROVAN_BINARY, {"--printer", printer});
    EXPECT_TRUE(session.started());
    std::string cycle;
    for (std::size_t i = 0; i < choices.size(); ++i)
      cycle += (i > 0 ? "Y\n" : "") + answersFor(choices[i]);
    EXPECT_TRUE(session.send(cycle));
    EXPECT_TRUE(session.waitForCount(CLOSING_PROMPT, choices.size(), 60s)) << session.screen();
    soak.residentAfterFirst = procStatusKilobytes(session.pid(), "VmRSS");
    soak.ioAfterFirst = procIoCounts(session.pid());

    std::string rest;
    for (auto i = static_cast<int>(choices.size()); i < analyses; ++i)
      rest += "Y\n" + answersFor(choices[i % choices.size()]);
    EXPECT_TRUE(session.send(rest, 300s));
    EXPECT_TRUE(session.waitForCount(CLOSING_PROMPT, static_cast<std::size_t>(analyses), 300s));
    soak.residentAtLast = procStatusKilobytes(session.pid(), "VmRSS");
    soak.peakAtLast = procStatusKilobytes(session.pid(), "VmHWM");
    soak.cpuSeconds = procCpuSeconds(session.pid());
    soak.ioAtLast = procIoCounts(session.pid());
    soak.sentBetween = rest.size();
    soak.analysesBetween = analyses - static_cast<int>(choices.size());
    soak.screenAtLast = session.screen().size();

    EXPECT_TRUE(session.send("N\n"));
    session.closeInput();
    soak.status = session.waitForExit(60s);
    soak.errors = session.errors();
    soak.menus = countOf(session.screen(), "ENTER CLUSTERING METHOD");
    soak.refusals = countOf(session.screen(), "Redo from start");
  }
  soak.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  soak.printed = readFile(printer);
  std::remove(printer.c_str());
  rmdir(folder.c_str());
  return soak;
}

// Checks the printer's bytes report by report against the reports alone;
// names the first report that differs.
void expectReports(const std::string& printed, int analyses, const std::vector<Choice>& choices,
                   const std::vector<std::string>& alone) {
  EXPECT_EQ(countOf(printed, "\f"), static_cast<std::size_t>(analyses));
  std::size_t at = 0;
  for (int i = 0; i < analyses; ++i) {
    const std::string& expected = alone[i % alone.size()];
    if (printed.compare(at, expected.size(), expected) != 0) {
      ADD_FAILURE() << "report " << i + 1 << " (" << describe(choices[i % choices.size()])
                    << ") differs from the same analysis alone; it begins\n"
                    << printed.substr(at, expected.size());
      return;
    }
    at += expected.size();
  }
  EXPECT_EQ(at, printed.size()) << "bytes after the last report";
}

void expectWholeRun(const SoakRun& soak, int analyses, const std::vector<Choice>& choices,
                    const std::vector<std::string>& alone) {
  ASSERT_TRUE(soak.status.has_value()) << "still running after the final N";
  EXPECT_EQ(*soak.status, exitedWith(0)) << describe(*soak.status);
  EXPECT_EQ(soak.errors, "");
  EXPECT_EQ(soak.menus, static_cast<std::size_t>(analyses));
  EXPECT_EQ(soak.refusals, 0u);
  expectReports(soak.printed, analyses, choices, alone);
}

// The work counted between the first cycle's closing question and the last: every
// byte sent read once and nothing else read (no rescan of the printer, no
// file read again), every byte shown or printed written once (the printer
// holds every report; the screen as far as the last question), and the
// write calls per analysis.
double expectEachByteOnceAndWritesPerAnalysis(const SoakRun& soak) {
  const IoCounts& first = soak.ioAfterFirst;
  const IoCounts& last = soak.ioAtLast;
  EXPECT_GE(first.readBytes, 0) << "/proc/PID/io cannot be read";
  EXPECT_GE(last.writeCalls, 0) << "/proc/PID/io cannot be read";
  EXPECT_EQ(last.readBytes - first.readBytes, static_cast<long>(soak.sentBetween));
  // The sanitizers' runtime probes memory by writing to a pipe of its own,
  // 16 bytes a probe, a few probes a run: those bytes are not the program's.
  const long written = static_cast<long>(soak.screenAtLast + soak.printed.size());
  EXPECT_GE(last.writtenBytes, written);
  EXPECT_LE(last.writtenBytes, written + SANITIZER_PROBE_BYTES);
  return static_cast<double>(last.writeCalls - first.writeCalls) / soak.analysesBetween;
}

TEST(Soak, ThousandsOfAnalysesPrintEveryReportWholeInConstantMemoryAndConstantWork) {
  const std::vector<Choice> choices = allChoices();
  ASSERT_EQ(choices.size(), 24u);
  std::vector<std::string> alone;
  for (const Choice& choice : choices) {
    alone.push_back(reportAlone(choice));
    ASSERT_EQ(countOf(alone.back(), "\f"), 1u) << describe(choice);
  }

  const SoakRun shortRun = runSoak(SHORT_RUN, choices);
  expectWholeRun(shortRun, SHORT_RUN, choices, alone);
  const SoakRun longRun = runSoak(LONG_RUN, choices);
  expectWholeRun(longRun, LONG_RUN, choices, alone);

  ASSERT_GT(longRun.residentAfterFirst, 0);
  ASSERT_GT(longRun.residentAtLast, 0);
  const long growth = longRun.residentAtLast - longRun.residentAfterFirst;
  const long peakGrowth = longRun.peakAtLast - longRun.residentAfterFirst;
  EXPECT_LE(growth, GROWTH_BOUND_KB)
      << "kB resident after the first cycle: " << longRun.residentAfterFirst
      << ", after the last: " << longRun.residentAtLast;
  EXPECT_LE(peakGrowth, GROWTH_BOUND_KB) << "kB peak resident after " << LONG_RUN << " analyses";

  // Ten times the analyses, the same writes for each: an analysis's cost
  // that grew with the count would show here.  The choices cycle, and the
  // two runs end at different places in the cycle, so the means may differ
  // by a part of one cycle over the run.
  const double shortWrites = expectEachByteOnceAndWritesPerAnalysis(shortRun);
  const double longWrites = expectEachByteOnceAndWritesPerAnalysis(longRun);
  EXPECT_NEAR(longWrites, shortWrites, shortWrites * 0.01)
      << "write calls per analysis, " << SHORT_RUN << " analyses: " << shortWrites << ", "
      << LONG_RUN << ": " << longWrites;
  // The processor time is shown, not tested: a loaded machine changes it.
  const double ratio = longRun.cpuSeconds / std::max(shortRun.cpuSeconds, 0.01);
  RecordProperty("analyses", LONG_RUN);
  RecordProperty("resident_growth_kB", static_cast<int>(growth));
  RecordProperty("peak_growth_kB", static_cast<int>(peakGrowth));
  std::printf(
      "soak: %d analyses in %.1f s (%.2f s of processor time), %d in %.1f s (%.2f s; ratio "
      "%.1f); %.1f and %.1f writes an analysis; resident %ld kB after the first cycle, %ld kB "
      "after the "
      "last, peak %ld kB\n",
      SHORT_RUN, shortRun.seconds, shortRun.cpuSeconds, LONG_RUN, longRun.seconds,
      longRun.cpuSeconds, ratio, shortWrites, longWrites, longRun.residentAfterFirst,
      longRun.residentAtLast, longRun.peakAtLast);
}

}  // namespace
}  // namespace grovan::testing
