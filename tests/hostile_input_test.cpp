// Hostile input to the real program: random bytes on a redirected
// standard input (NUL bytes, lone CRs, lines of megabytes, broken escape
// sequences) and random keys on a terminal.  The program never crashes
// and never hangs: it ends through one of its reports, or it is still
// waiting for an answer and a break ends it.  Every run is bounded in time
// and has a fixed seed, named when it fails.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/piped_session.h"
#include "support/pty_runner.h"
#include "support/run_binary.h"

namespace grovan::testing {
namespace {

using namespace std::chrono_literals;
using Random = std::mt19937_64;

constexpr std::uint64_t BASE_SEED = 0x67726f76616eULL;
constexpr int SEEDS_PER_KIND = 12;

// Answers that lead somewhere: menu codes in and out of range, fractions,
// numbers that overflow or mismatch, texts, quotes, commas.
const char* const PLAUSIBLE[] = {
    "1",
    "2",
    "3",
    "4",
    "5",
    "6",
    "7",
    "8",
    "0",
    "9",
    "-1",
    "2.5",
    "7.5",
    "0.6",
    "0.65",
    "0.7",
    "0.59",
    "0.71",
    "1.5",
    "Y",
    "y",
    "N",
    "n",
    "yes",
    "",
    " Y ",
    "\"Y",
    "Y,N",
    "1E39",
    "1D400",
    "&HFFFF",
    "40000%",
    "2.5%",
    "&H3",
    "abc",
    "--5",
    "3.4028235E+38",
    "1e-45",
    ".",
    "-",
    "E5",
};

std::string plausibleLine(Random& random) {
  return PLAUSIBLE[random() % (sizeof PLAUSIBLE / sizeof *PLAUSIBLE)];
}

std::string randomBytes(Random& random, std::size_t count) {
  std::string bytes(count, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xff);
  return bytes;
}

// A byte sequence that starts like an escape sequence and goes wrong:
// cut short, unknown final bytes, endless parameters, a lone ESC.
std::string brokenEscape(Random& random) {
  static const char* const forms[] = {"\x1b",    "\x1b[",       "\x1b[1;",  "\x1b[99999999999~",
                                      "\x1bO",   "\x1b[?25",    "\x1b[1;5", "\x1b\x1b[A",
                                      "\x1b[[A", "\x1b]0;x\x07"};
  std::string bytes = forms[random() % (sizeof forms / sizeof *forms)];
  if (random() % 2) bytes += std::string(static_cast<std::size_t>(random() % 40), ';');
  if (random() % 2) bytes.push_back(static_cast<char>(0x20 + random() % 0x60));
  return bytes;
}

// Plausible answers spoilt with a hostile byte here and there.
std::string spoiltAnswers(Random& random, std::string (*spoil)(Random&)) {
  std::string input;
  for (int line = 0; line < 60; ++line) {
    std::string text = plausibleLine(random);
    if (random() % 3 == 0)
      text.insert(static_cast<std::size_t>(random() % (text.size() + 1)), spoil(random));
    input += text + "\n";
  }
  return input;
}

std::string nulBytes(Random& random) {
  return std::string(static_cast<std::size_t>(1 + random() % 3), '\0');
}
std::string loneCr(Random& random) { return random() % 2 ? "\r" : "\r\r\r"; }

struct Generator {
  const char* name;
  std::string (*make)(Random&);
};

const Generator GENERATORS[] = {
    {"random bytes",
     [](Random& random) {
       return randomBytes(random, static_cast<std::size_t>(1 + random() % 65536));
     }},
    {"random lines",
     [](Random& random) {
       std::string input;
       for (int i = 0; i < 200; ++i)
         input += randomBytes(random, static_cast<std::size_t>(random() % 300)) + "\n";
       return input;
     }},
    {"plausible answers",
     [](Random& random) {
       std::string input;
       for (int i = 0; i < 120; ++i) input += plausibleLine(random) + "\n";
       return input;
     }},
    {"NUL bytes", [](Random& random) { return spoiltAnswers(random, nulBytes); }},
    {"lone CRs",
     [](Random& random) {
       std::string input = spoiltAnswers(random, loneCr);
       for (char& byte : input)
         if (byte == '\n' && random() % 4 == 0) byte = '\r';
       return input;
     }},
    {"broken escape sequences", [](Random& random) { return spoiltAnswers(random, brokenEscape); }},
};

const std::regex REPORT_AT_END(
    "(STOP|Input past end|Overflow|Division by zero|Illegal function call|Out of memory|Device "
    "unavailable|Device timeout|Device fault|Out of paper|Device I/O error) in module GROVAN   at "
    "address [0-9A-F]{4}:[0-9A-F]{4}\n$");

struct Folder {
  std::string path = makeTempFolder();
  ~Folder() {
    std::remove(printer().c_str());
    rmdir(path.c_str());
  }
  std::string printer() const { return path + "/printer"; }
};

// A redirected run that must end through a report within the bound, with
// only whole reports on the printer.
void expectEndsThroughAReport(const std::string& input, const std::string& what) {
  Folder folder;
  const BinaryRun run = runGrovan({"--printer", folder.printer()}, input, 20);
  ASSERT_FALSE(run.timedOut) << what << ": still running after 20 s";
  EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << what << ": exit code " << run.exitCode;
  const std::string tail = run.screen.substr(run.screen.size() > 200 ? run.screen.size() - 200 : 0);
  std::smatch report;
  ASSERT_TRUE(std::regex_search(tail, report, REPORT_AT_END)) << what << ": the screen ends\n"
                                                              << tail;
  EXPECT_EQ(report[1] == "STOP", run.exitCode == 0) << what << ": " << report[0];
  // A fault says it once more on standard error; the stop says nothing there.
  EXPECT_EQ(run.errors, report[1] == "STOP" ? "" : "grovan: " + report[1].str() + "\n") << what;
  if (report[1] == "STOP" || report[1] == "Input past end") {
    const std::string printed = readFile(folder.printer());
    // A whole report ends with its form feed, or (no form feed) with the
    // note that the dendrogram is not valid and two empty lines.
    EXPECT_TRUE(printed.empty() || printed.ends_with("\f\r\n") ||
                printed.ends_with("*** DENDROGRAM NOT VALID ***\r\n\r\n\r\n"))
        << what << ": a report cut short; the printer ends\n"
        << printed.substr(printed.size() > 300 ? printed.size() - 300 : 0);
  }
}

TEST(HostileInput, RedirectedRandomInputEndsThroughAReport) {
  for (std::size_t kind = 0; kind < sizeof GENERATORS / sizeof *GENERATORS; ++kind) {
    for (int n = 0; n < SEEDS_PER_KIND; ++n) {
      const std::uint64_t seed = BASE_SEED + kind * 1000 + static_cast<std::uint64_t>(n);
      Random random(seed);
      const std::string input = GENERATORS[kind].make(random);
      expectEndsThroughAReport(
          input, std::string(GENERATORS[kind].name) + ", seed " + std::to_string(seed));
    }
  }
}

// Lines of ten megabytes are cut to an answer's length and refused; the
// session goes on with the next line as if nothing had happened.
TEST(HostileInput, TenMegabyteLinesAreRefusedAndTheSessionGoesOn) {
  const std::string report = readFile(std::string(GROVAN_EXAMPLES_DIR) + "/method1_metric2.prn");
  constexpr std::size_t TEN_MEGABYTES = 10u << 20;
  Random random(BASE_SEED);
  std::string printable(TEN_MEGABYTES, ' ');
  for (char& byte : printable) byte = static_cast<char>('!' + random() % 94);
  struct Case {
    const char* name;
    std::string line;
    const char* refusal;  // what follows the answer's line; none: the answer is taken
  };
  const Case cases[] = {
      {"printable characters", printable, "\nRedo from start\n? 1\n"},
      {"digits", std::string(TEN_MEGABYTES, '9'), "\nOverflow\nRedo from start\n? 1\n"},
      {"NUL bytes", std::string(TEN_MEGABYTES, '\0'), "\nRedo from start\n? 1\n"},
      // Blanks only: the number 0, out of range, and the menu again.
      {"lone CRs", std::string(TEN_MEGABYTES, '\r'), nullptr},
  };
  for (const Case& c : cases) {
    Folder folder;
    const auto start = std::chrono::steady_clock::now();
    const BinaryRun run = runGrovan({"--printer", folder.printer()}, c.line + "\n1\n2\nN\n", 20);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_FALSE(run.timedOut) << c.name;
    EXPECT_LT(seconds, 10) << c.name;
    EXPECT_EQ(run.exitCode, 0) << c.name << "\n" << run.screen.substr(0, 2000);
    EXPECT_EQ(readFile(folder.printer()), report) << c.name;
    EXPECT_LT(run.screen.size(), 4096u) << c.name << ": the long line was echoed whole";
    if (c.refusal) {
      EXPECT_NE(run.screen.find(c.refusal), std::string::npos) << c.name << "\n"
                                                               << run.screen.substr(0, 2000);
    } else {
      EXPECT_EQ(countOf(run.screen, "ENTER CLUSTERING METHOD"), 2u) << c.name;
    }
  }
  // A last line without its line end still counts: refused, then the end.
  const BinaryRun run = runGrovan({}, printable, 20);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(
      maskAddresses(run.screen)
          .ends_with(
              "Redo from start\n? \nInput past end in module GROVAN   at address hhhh:hhhh\n"));
}

// Random keys on a terminal: arrows, editing keys, Ctrl keys, Alt keys,
// unknown and cut-short sequences, Enter now and then.
std::string randomKeys(Random& random) {
  static const char* const keys[] = {
      "\x1b[A",
      "\x1b[B",
      "\x1b[C",
      "\x1b[D",
      "\x1bOA",
      "\x1b[1~",
      "\x1b[H",
      "\x1b[F",
      "\x1b[2~",
      "\x1b[3~",
      "\x1b[5~",
      "\x1b[6~",
      "\x1b[1;5D",
      "\x1b[1;5C",
      "\x1bOP",
      "\x1b[15~",
      "\x1b[Z",
      "\x1b"
      "a",
      "\x1b",
      "\x7f",
      "\x08",
      "\t",
      "\r",
      "\r",
      "\r",
      "Y\r",
      "N\r",
      "1\r",
      "8\r",
      "0.65\r",
      "2\r",
      "\x1b[99;99;99X",
      "\x1b[",
      "\x1bO",
      "\x05",
      "\x0b",
      "\x11",
      "\x13",
      "\x1a",
      "\x1c",
      "\xff",
      "\xc3\xa9",
  };
  std::string bytes;
  for (int i = 0; i < 6; ++i) {
    switch (random() % 4) {
      case 0:
        bytes += keys[random() % (sizeof keys / sizeof *keys)];
        break;
      case 1:
        bytes += plausibleLine(random);
        break;
      case 2: {
        // Any byte but Ctrl+C: the break comes at the end, as the check
        // that the program still answers.
        const auto byte = static_cast<char>(random() & 0xff);
        if (byte != 3) bytes.push_back(byte);
        break;
      }
      default:
        bytes.push_back(static_cast<char>('0' + random() % 10));
        break;
    }
  }
  return bytes;
}

TEST(HostileInput, RandomKeysOnATerminalNeverCrashOrHang) {
  for (int n = 0; n < 6; ++n) {
    const std::uint64_t seed = BASE_SEED + 9000 + static_cast<std::uint64_t>(n);
    SCOPED_TRACE("seed " + std::to_string(seed));
    Random random(seed);
    Folder folder;
    PtyRunner run(GROVAN_BINARY, {"--printer", folder.printer()});
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitFor("(8) FLEXIBLE STRATEGY")) << run.output();
    const auto typingEnds = std::chrono::steady_clock::now() + 1500ms;
    while (std::chrono::steady_clock::now() < typingEnds && !run.waitForExit(0ms)) {
      run.type(randomKeys(random));
      run.readFor(std::chrono::milliseconds(random() % 30));
    }
    // Still running: it must be waiting for an answer or at the exit
    // pause, and a break (or the key the pause waits for) ends it.
    for (int tries = 0; tries < 5 && !run.waitForExit(0ms); ++tries) {
      run.readFor(200ms);
      run.type("\x03");
      run.waitForExit(1000ms);
    }
    const std::optional<ExitStatus> status = run.waitForExit(1000ms);
    ASSERT_TRUE(status.has_value())
        << "no answer to a break; the screen ends\n"
        << run.output().substr(run.output().size() > 500 ? run.output().size() - 500 : 0);
    EXPECT_TRUE(*status == exitedWith(0) || *status == exitedWith(1) || *status == exitedWith(130))
        << describe(*status);
    EXPECT_TRUE(sameSettings(run.settingsBefore(), run.settingsNow()));
  }
}

}  // namespace
}  // namespace grovan::testing
