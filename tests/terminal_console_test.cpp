/*
 * Tests the console on real pseudo-terminals: it gets the terminal end, while the test writes keys
 * to the master and reads back what was shown. Signals are state of the whole process, so the
 * fixture installs the handlers and clears a pending break around its tests. Short sleeps after
 * typing let the bytes arrive before the call under test, and a second thread plays the keyboard
 * or terminal where that call blocks. The ConsoleProbe tests run a separate program instead,
 * because they check what is left behind when a process ends by exit, abort or signal.
 */
#include "devices/terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "devices/signals.h"
#include "support/pty_runner.h"

namespace grovan {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::PtyRunner;

// The expected key for a plain byte; control bytes such as 19 (Ctrl+S) count as characters too,
// but 3 is expected as KeyKind::Break.
Key ch(unsigned char byte) { return Key{KeyKind::Character, byte, 0}; }
Key k(KeyKind kind) { return Key{KeyKind{kind}, 0, 0}; }

// A pseudo-terminal pair in the usual settings of an interactive shell;
// the console under test gets the terminal end, the test plays the
// keyboard and the screen on the other.
class Pty {
 public:
  // A failure on the way leaves terminal at -1, which SetUp() turns into a failed test. O_NOCTTY
  // keeps the pair from becoming the test program's controlling terminal, so a hang-up in
  // closeMaster() does not send it a SIGHUP.
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    terminal = ::open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios settings{};
    tcgetattr(terminal, &settings);
    settings.c_iflag |= ICRNL | IXON;
    settings.c_oflag |= OPOST | ONLCR;
    settings.c_lflag |= ECHO | ICANON | ISIG | IEXTEN;
    tcsetattr(terminal, TCSANOW, &settings);
    // Read back from the terminal, so that later comparisons use what it took, not what was asked
    // for.
    tcgetattr(terminal, &usual);
  }
  ~Pty() {
    closeMaster();
    if (terminal >= 0) ::close(terminal);
  }
  // The result is dropped on purpose; the tests type a few bytes at a time.
  void type(const std::string& bytes) const { (void)!::write(master, bytes.data(), bytes.size()); }
  // What the console has shown so far.
  std::string screen(std::chrono::milliseconds wait = 50ms) const {
    std::string shown;
    pollfd ready{master, POLLIN, 0};
    // The wait starts anew after each piece, so reading ends after `wait` of silence, not after a
    // fixed total. The bytes are taken: the next call returns what came later.
    while (poll(&ready, 1, static_cast<int>(wait.count())) > 0) {
      char bytes[1024];
      const ssize_t got = ::read(master, bytes, sizeof bytes);
      if (got <= 0) break;
      shown.append(bytes, static_cast<std::size_t>(got));
    }
    return shown;
  }
  termios now() const {
    termios settings{};
    tcgetattr(terminal, &settings);
    return settings;
  }
  // Closing the master is how a test hangs up the line; the -1 keeps the destructor from closing
  // the descriptor a second time.
  void closeMaster() {
    if (master >= 0) ::close(master);
    master = -1;
  }

  int master = -1;
  int terminal = -1;
  termios usual{};
};

class TerminalConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handlers must be in place before a test raises SIGINT, whose default action would end
    // the test program.
    installSignalHandlers();
    takeBreak();
    ASSERT_GE(pty.terminal, 0);
  }
  void TearDown() override { takeBreak(); }
  Pty pty;
};

// Needs no terminal: the settings are made up with the flags on that raw mode must turn off, and
// the table's names tell which one failed.
TEST(RawSettings, TurnOffEveryKeyTheTerminalWouldInterpret) {
  termios usual{};
  usual.c_iflag = ICRNL | IXON | IXOFF | INLCR | BRKINT | ISTRIP | IUTF8;
  usual.c_oflag = OPOST | ONLCR;
  usual.c_lflag = ECHO | ECHOE | ICANON | ISIG | IEXTEN;
  usual.c_cflag = CS7 | PARENB | CREAD;
  const termios raw = rawSettings(usual);
  const struct {
    const char* name;
    bool off;
  } table[] = {
      {"ECHO", !(raw.c_lflag & ECHO)},     {"ICANON", !(raw.c_lflag & ICANON)},
      {"ISIG", !(raw.c_lflag & ISIG)},     {"IEXTEN", !(raw.c_lflag & IEXTEN)},
      {"IXON", !(raw.c_iflag & IXON)},     {"IXOFF", !(raw.c_iflag & IXOFF)},
      {"ICRNL", !(raw.c_iflag & ICRNL)},   {"INLCR", !(raw.c_iflag & INLCR)},
      {"ISTRIP", !(raw.c_iflag & ISTRIP)}, {"BRKINT", !(raw.c_iflag & BRKINT)},
      {"OPOST", !(raw.c_oflag & OPOST)},   {"PARENB", !(raw.c_cflag & PARENB)},
  };
  for (const auto& row : table) EXPECT_TRUE(row.off) << row.name << " still on";
  // The character size is a field of several bits, so it is masked out and compared as a whole;
  // CS7 at the start shows that it really changes to CS8.
  EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_TRUE(raw.c_cflag & CREAD);
  // With VMIN 1 and VTIME 0 a read waits for at least one byte and has no timer of its own.
  EXPECT_EQ(raw.c_cc[VMIN], 1);
  EXPECT_EQ(raw.c_cc[VTIME], 0);
}

TEST_F(TerminalConsoleTest, RawForItsLifeAndBackAfterRestoreOrDestruction) {
  {
    TerminalConsole console(pty.terminal, pty.terminal);
    EXPECT_TRUE(console.isTerminal());
    EXPECT_TRUE(testing::sameSettings(pty.now(), rawSettings(pty.usual)));
    console.restore();
    EXPECT_TRUE(testing::sameSettings(pty.now(), pty.usual));
    console.restore();  // a second time changes nothing
    EXPECT_TRUE(testing::sameSettings(pty.now(), pty.usual));
  }
  {
    // No restore() in this block: the destructor alone has to put the settings back.
    TerminalConsole console(pty.terminal, pty.terminal);
    EXPECT_FALSE(testing::sameSettings(pty.now(), pty.usual));
  }
  EXPECT_TRUE(testing::sameSettings(pty.now(), pty.usual));
}

TEST_F(TerminalConsoleTest, DecodesKeysInTheOrderTheyWereTyped) {
  TerminalConsole console(pty.terminal, pty.terminal);
  // In the usual settings the terminal would act on most of these itself: 0x03, 0x1a and 0x1c as
  // signals, 0x13 and 0x11 as stop and start of output, and CR turned into LF. Here ESC [ D
  // becomes one key, 0x03 the break, and the others arrive as their own numbers, CR as 13.
  pty.type("2\x1b[D\x03\r\x13\x11\x1a\x1c\x7f");
  const Key expected[] = {ch('2'), k(KeyKind::Left), k(KeyKind::Break),
                          ch(13),  ch(19),           ch(17),
                          ch(26),  ch(28),           ch(127)};
  for (const Key& key : expected) EXPECT_EQ(console.readKey(), key);
  EXPECT_EQ(pty.screen(20ms), "") << "no echo";
}

TEST_F(TerminalConsoleTest, EscAloneComesAfterTheWait) {
  TerminalConsole console(pty.terminal, pty.terminal);
  pty.type("\x1b");
  const auto start = Clock::now();
  EXPECT_EQ(console.readKey(), k(KeyKind::Escape));
  const auto waited = Clock::now() - start;
  // An ESC may be the start of a sequence, so the console must wait for more before it reports the
  // key. The upper bound is wide to allow for a busy machine.
  EXPECT_GE(waited, 40ms);
  EXPECT_LT(waited, 1s);
}

TEST_F(TerminalConsoleTest, ASequenceInTwoWritesWithinTheWaitIsOneKey) {
  TerminalConsole console(pty.terminal, pty.terminal);
  std::thread keyboard([this] {
    pty.type("\x1b[1;");
    // Shorter than the 40 ms that a lone Esc is known to wait, so ESC [ 1 ; 5 C still comes
    // together as one key.
    std::this_thread::sleep_for(15ms);
    pty.type("5C");
  });
  EXPECT_EQ(console.readKey(), k(KeyKind::CtrlRight));
  keyboard.join();
}

TEST_F(TerminalConsoleTest, DiscardTypeAheadDropsWhatWasTypedAndAHalfSequence) {
  TerminalConsole console(pty.terminal, pty.terminal);
  pty.type("ab\x1b[1");
  EXPECT_EQ(console.readKey(), ch('a'));  // the rest is read and decoded by now
  pty.type("xyz");
  // Gives "xyz" time to reach the terminal's queue: the discard has to drop these unread bytes as
  // well as the 'b' and the half sequence the console already holds.
  std::this_thread::sleep_for(20ms);
  console.discardTypeAhead();
  // Had ESC [ 1 survived the discard, these bytes would complete it to Ctrl+Left; a plain ';'
  // shows that it is gone.
  pty.type(";5D");
  pty.type("c");
  EXPECT_EQ(console.readKey(), ch(';'));
}

TEST_F(TerminalConsoleTest, ASigintFromOutsideIsTheBreakAtTheNextRead) {
  TerminalConsole console(pty.terminal, pty.terminal);
  pty.type("a");
  std::this_thread::sleep_for(20ms);
  // raise() returns after the handler has run, so the break is already noted when readKey()
  // starts, and it comes ahead of the 'a' typed earlier.
  raise(SIGINT);
  EXPECT_EQ(console.readKey(), k(KeyKind::Break));
  EXPECT_EQ(console.readKey(), ch('a')) << "the keys typed stay";
}

TEST_F(TerminalConsoleTest, ASigintEndsTheWaitForAKey) {
  TerminalConsole console(pty.terminal, pty.terminal);
  // The signal is aimed at the thread that waits in readKey(). Sent to the whole process, it could
  // be handled in the sender thread and leave the wait undisturbed.
  const pthread_t reader = pthread_self();
  std::thread sender([reader] {
    std::this_thread::sleep_for(100ms);
    pthread_kill(reader, SIGINT);
  });
  EXPECT_EQ(console.readKey(), k(KeyKind::Break));
  sender.join();
}

// SIGWINCH and SIGCONT come out of the next read as window events, ahead
// of the keys typed; a continue stands for a window change that came with
// it; dropWindowEvents() drops both; and either ends a wait for a key.
TEST_F(TerminalConsoleTest, WindowAndContinueSignalsAreEventsAtTheNextRead) {
  TerminalConsole console(pty.terminal, pty.terminal);
  pty.type("a");
  std::this_thread::sleep_for(20ms);
  raise(SIGWINCH);
  EXPECT_EQ(console.readKey(), k(KeyKind::WindowChanged));
  // Two signals give one event: a window change kept apart would come out of the second read below
  // in place of the 'a'.
  raise(SIGWINCH);
  raise(SIGCONT);
  EXPECT_EQ(console.readKey(), k(KeyKind::Continued));
  EXPECT_EQ(console.readKey(), ch('a')) << "the keys typed stay";
  raise(SIGWINCH);
  raise(SIGCONT);
  console.dropWindowEvents();
  pty.type("b");
  EXPECT_EQ(console.readKey(), ch('b'));
  const pthread_t reader = pthread_self();
  std::thread sender([reader] {
    std::this_thread::sleep_for(100ms);
    pthread_kill(reader, SIGWINCH);
  });
  EXPECT_EQ(console.readKey(), k(KeyKind::WindowChanged));
  sender.join();
  // The continue signals must leave the terminal raw as well.
  EXPECT_TRUE(testing::sameSettings(pty.now(), rawSettings(pty.usual)));
}

// Long work asks whether a break has come without waiting: the keys typed
// so far are read, a Ctrl+C among them or a SIGINT is a break, and
// nothing is taken: the next reads get every key in order.
TEST_F(TerminalConsoleTest, BreakPendingLooksWithoutWaitingOrTaking) {
  TerminalConsole console(pty.terminal, pty.terminal);
  const auto start = Clock::now();
  EXPECT_FALSE(console.breakPending()) << "nothing typed";
  EXPECT_LT(Clock::now() - start, 50ms) << "it waited";
  // ESC [ A begins with a control byte but is a key, not a break.
  pty.type("x\x1b[A");
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(console.breakPending());
  pty.type("y\x03z");
  std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(console.breakPending());
  EXPECT_TRUE(console.breakPending()) << "looking does not take it";
  // The break keeps its place among the keys here, unlike a SIGINT, which comes first. Once it has
  // been read, breakPending() is false again.
  for (const Key& key : {ch('x'), k(KeyKind::Up), ch('y'), k(KeyKind::Break), ch('z')})
    EXPECT_EQ(console.readKey(), key);
  EXPECT_FALSE(console.breakPending());
  raise(SIGINT);
  EXPECT_TRUE(console.breakPending());
  console.discardTypeAhead();
  EXPECT_FALSE(console.breakPending()) << "the discard drops the SIGINT with the keys";
  raise(SIGINT);
  EXPECT_TRUE(console.breakPending());
  EXPECT_EQ(console.readKey(), k(KeyKind::Break));
  EXPECT_FALSE(console.breakPending());
}

// The question ESC [ 6 n goes to the terminal; its answer, among keys
// typed before and after it, gives the cursor's place and the keys stay.
// A terminal that does not answer is asked once.
TEST_F(TerminalConsoleTest, AskCursorPlaceTakesTheAnswerAndKeepsTheKeys) {
  TerminalConsole console(pty.terminal, pty.terminal);
  std::thread terminal([this] {
    // The question may arrive in pieces, so the output is gathered until it holds the whole of it.
    std::string asked;
    while (asked.find("\x1b[6n") == std::string::npos) asked += pty.screen(20ms);
    // The Up key before the answer also starts with ESC [ and must not be taken for it. The answer
    // counts from 1, the CursorPlace from 0: 12;34 becomes row 11, column 33.
    pty.type("a\x1b[A\x1b[12;34Rb");
  });
  const std::optional<CursorPlace> place = console.askCursorPlace();
  terminal.join();
  ASSERT_TRUE(place.has_value());
  EXPECT_EQ(place->row, 11);
  EXPECT_EQ(place->column, 33);
  for (const Key& key : {ch('a'), k(KeyKind::Up), ch('b')}) EXPECT_EQ(console.readKey(), key);

  EXPECT_EQ(console.askCursorPlace(), std::nullopt) << "no answer this time";
  (void)pty.screen();
  // The screen was emptied just before, so anything shown after this call would be a second
  // question.
  EXPECT_EQ(console.askCursorPlace(), std::nullopt);
  EXPECT_EQ(pty.screen(), "") << "asked again";
}

TEST_F(TerminalConsoleTest, AHangUpIsABreakNotAWaitForever) {
  TerminalConsole console(pty.terminal, pty.terminal);
  // With the master gone no key can come any more, so the console has to report the hang-up itself
  // instead of waiting.
  pty.closeMaster();
  const auto start = Clock::now();
  EXPECT_EQ(console.readKey(), k(KeyKind::Break));
  EXPECT_LT(Clock::now() - start, 1s);
}

TEST_F(TerminalConsoleTest, AHangUpDuringLongWorkIsABreak) {
  TerminalConsole console(pty.terminal, pty.terminal);
  pty.closeMaster();
  // Looking does not use up the hang-up: the read that follows still gives the break.
  EXPECT_TRUE(console.breakPending());
  EXPECT_EQ(console.readKey(), k(KeyKind::Break));
}

TEST_F(TerminalConsoleTest, WritesCrLfCursorShapesAndTheDefaultCursorOnRestore) {
  TerminalConsole console(pty.terminal, pty.terminal);
  console.clear();
  console.writeText("? 1");
  console.writeChar(7);
  // Raw mode turns OPOST off, so the terminal no longer puts a CR before an LF; the console has to
  // send both.
  console.writeLineEnd();
  console.writeControl("\x1b[K");
  console.setCursorShape(CursorShape::Underline);
  console.setCursorShape(CursorShape::HalfBlock);
  console.setCursorShape(CursorShape::Hidden);
  console.restore();
  // A visible shape is followed by ESC [ ? 25 h, so that setting one after Hidden would show the
  // cursor again. The last two sequences come from restore().
  EXPECT_EQ(pty.screen(),
            "\x1b[H\x1b[2J? 1\a\r\n\x1b[K"
            "\x1b[4 q\x1b[?25h\x1b[2 q\x1b[?25h\x1b[?25l"
            "\x1b[0 q\x1b[?25h");
}

// The mode follows the input: with the keyboard a terminal and the screen
// a pipe (grovan | tee log), the pipe gets exactly the terminal's bytes,
// and the window's size is the keyboard terminal's.
TEST_F(TerminalConsoleTest, OutputThatIsNotATerminalGetsTheTerminalsBytes) {
  // Set through the master, as a terminal window does it, and before the console is made.
  winsize size{};
  size.ws_col = 132;
  size.ws_row = 40;
  ASSERT_EQ(ioctl(pty.master, TIOCSWINSZ, &size), 0);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  {
    // The inner scope destroys the console while the pipe is still open, so the bytes that put the
    // cursor back reach it too.
    TerminalConsole console(pty.terminal, ends[1]);
    EXPECT_TRUE(console.inputIsTerminal());
    EXPECT_FALSE(console.outputIsTerminal());
    EXPECT_FALSE(console.isTerminal());
    EXPECT_EQ(console.width(), 132);
    EXPECT_EQ(console.height(), 40);
    console.setCursorShape(CursorShape::Hidden);
    console.writeText("OK");
    console.writeControl("\x1b[K");
    console.writeLineEnd();
  }
  ::close(ends[1]);
  char bytes[64];
  // One read is enough: the 24 bytes expected were all written before and fit the buffer.
  const ssize_t got = ::read(ends[0], bytes, sizeof bytes);
  ::close(ends[0]);
  EXPECT_EQ(std::string(bytes, static_cast<std::size_t>(got > 0 ? got : 0)),
            "\x1b[?25lOK\x1b[K\r\n\x1b[0 q\x1b[?25h");
  EXPECT_TRUE(testing::sameSettings(pty.now(), pty.usual));
}

TEST_F(TerminalConsoleTest, WidthIsTheTerminalsColumns) {
  winsize size{};
  size.ws_col = 132;
  size.ws_row = 40;
  ASSERT_EQ(ioctl(pty.master, TIOCSWINSZ, &size), 0);
  TerminalConsole console(pty.terminal, pty.terminal);
  EXPECT_EQ(console.width(), 132);
}

TEST_F(TerminalConsoleTest, ATerminalHasKeysAndNoLines) {
  TerminalConsole console(pty.terminal, pty.terminal);
  EXPECT_EQ(console.keyInput(), &console);
  EXPECT_EQ(console.lineInput(), nullptr);
}

TEST_F(TerminalConsoleTest, PauseIsShort) {
  TerminalConsole console(pty.terminal, pty.terminal);
  const auto start = Clock::now();
  // The lower bound shows that it really waits, the upper one that a listing is not held up for
  // long.
  console.pause();
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, 80ms);
  EXPECT_LT(waited, 1s);
}

// The probe program on a real terminal of its own.

const std::string PROBE = std::string(GROVAN_TOOLS_DIR) + "/console_probe";
// What the console sends when it gives the terminal back; the probe's output is searched for its
// last occurrence.
const std::string CURSOR_BACK = "\x1b[0 q\x1b[?25h";

TEST(ConsoleProbe, KeysThatATerminalWouldTakeReachTheProgram) {
  PtyRunner run(PROBE, {}, 100, 30);
  ASSERT_TRUE(run.started());
  // Typing must wait for this line: until the probe has made the terminal raw, Ctrl+C would be a
  // signal and not a byte.
  ASSERT_TRUE(run.waitFor("READY in=1 out=1 width=100\r\n")) << run.output();
  // Ctrl+C, Ctrl+\, Ctrl+Z, Ctrl+S, Ctrl+Q, CR and an Alt key, then Esc alone.
  run.type(
      "\x03\x1c\x1a\x13\x11\r\x1b[1;5D\x1b"
      "b");
  // Sent on its own after the other keys, so that no byte follows and it is reported as Escape.
  run.type("\x1b");
  ASSERT_TRUE(run.waitFor("KEY Escape\r\n")) << run.output();
  const std::string expected =
      "KEY Break\r\nKEY Character 28\r\nKEY Character 26\r\nKEY Character 19\r\n"
      "KEY Character 17\r\nKEY Character 13\r\nKEY CtrlLeft\r\nKEY Alt 98\r\nKEY Escape\r\n";
  EXPECT_NE(run.output().find(expected), std::string::npos) << run.output();
  run.sendSignal(SIGINT);
  // A break was already shown for the Ctrl+C, so the text waited for includes the Escape before it
  // and matches the new one alone.
  EXPECT_TRUE(run.waitFor("KEY Escape\r\nKEY Break\r\n")) << "a SIGINT from outside is a break";
  run.type("q");
  EXPECT_EQ(run.waitForExit(), testing::exitedWith(0));
}

TEST(ConsoleProbe, EveryWayOutPutsTheTerminalBack) {
  // One fresh process per row. The signal rows expect death by that same signal, not an ordinary
  // exit code, so the parent still sees the true cause.
  const struct {
    const char* name;
    const char* key;  // typed to end it, or nothing
    int signal;       // sent to end it, or 0
    testing::ExitStatus status;
  } table[] = {
      {"normal end", "q", 0, testing::exitedWith(0)},
      {"fault", "f", 0, testing::exitedWith(1)},
      {"exit without restore", "x", 0, testing::exitedWith(3)},
      {"defect", "d", 0, testing::killedBy(SIGABRT)},
      {"exception nothing catches", "e", 0, testing::killedBy(SIGABRT)},
      {"SIGTERM", nullptr, SIGTERM, testing::killedBy(SIGTERM)},
      {"SIGHUP", nullptr, SIGHUP, testing::killedBy(SIGHUP)},
      {"SIGQUIT", nullptr, SIGQUIT, testing::killedBy(SIGQUIT)},
  };
  for (const auto& row : table) {
    PtyRunner run(PROBE, {});
    ASSERT_TRUE(run.started()) << row.name;
    ASSERT_TRUE(run.waitFor("READY")) << row.name << ": " << run.output();
    // Without this check the comparison after the exit would also pass for a probe that left the
    // settings alone from the start.
    EXPECT_FALSE(testing::sameSettings(run.settingsNow(), run.settingsBefore()))
        << row.name << ": not raw";
    if (row.key) run.type(row.key);
    if (row.signal) run.sendSignal(row.signal);
    const auto status = run.waitForExit();
    ASSERT_TRUE(status.has_value()) << row.name << ": still running";
    EXPECT_EQ(*status, row.status) << row.name << ": " << testing::describe(*status);
    EXPECT_TRUE(testing::sameSettings(run.settingsNow(), run.settingsBefore()))
        << row.name << ": the terminal is left raw";
    const std::string& shown = run.output();
    // The last occurrence counts: a hidden cursor before it does no harm, one after it would stay
    // hidden for the shell.
    const auto back = shown.rfind(CURSOR_BACK);
    EXPECT_NE(back, std::string::npos) << row.name << ": the cursor is not put back";
    if (back != std::string::npos) {
      EXPECT_EQ(shown.find("\x1b[?25l", back), std::string::npos) << row.name << ": hidden again";
    }
    if (std::string(row.name) == "fault") {
      EXPECT_NE(shown.find("FAULT Overflow\r\n"), std::string::npos) << shown;
    }
    // A defect says what it was, after the terminal is back.
    if (std::string(row.key ? row.key : "") == "d") {
      // Searching from `back` checks the order too: a message written while the terminal was still
      // raw would not be found.
      EXPECT_NE(shown.find("grovan: defect: the probe's defect (console_probe.cpp:", back),
                std::string::npos)
          << shown;
    }
    // The signal rows have no key, and a std::string must not be made from a null pointer, hence
    // the empty text.
    if (std::string(row.key ? row.key : "") == "e") {
      EXPECT_NE(shown.find("grovan: defect: the probe's exception\r\n", back), std::string::npos)
          << shown;
    }
  }
}

}  // namespace
}  // namespace grovan
