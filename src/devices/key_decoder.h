// Turns the bytes a terminal sends into keys: character bytes, Ctrl+C,
// Esc, Alt with a letter or digit and the VT100 / xterm sequences of the
// extended keys.  Pure and incremental: bytes go in one at a time, keys
// come out in order; time enters only as timeout(), which the console
// calls when no byte followed a pending ESC within its wait.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

#include "devices/console.h"

namespace grovan {

class KeyDecoder {
 public:
  // How long the console waits after an ESC (or an unfinished sequence)
  // before it calls timeout().
  static constexpr int ESCAPE_WAIT_MS = 50;

  void feed(unsigned char byte);
  // No further byte came: a lone ESC is Esc, ESC O is Alt+O, any other
  // unfinished sequence is Unknown.
  void timeout();

  // The next decoded key, in order.
  bool hasKey() const { return !keys_.empty(); }
  Key takeKey();
  // How many keys wait to be taken, and whether Ctrl+C is among them.
  std::size_t keyCount() const { return keys_.size(); }
  bool holdsBreak() const;
  // Part of a sequence is waiting for more bytes (or for timeout()).
  bool pending() const { return state_ != State::Ground; }
  // Drops the keys not yet taken and any unfinished sequence.
  void clear();

 private:
  enum class State { Ground, Escape, Csi, Ss3, LinuxFunction };

  void ground(unsigned char byte);
  void escape(unsigned char byte);
  void sequence(unsigned char byte);
  void finishSequence(unsigned char final);
  void emit(Key key);
  void emit(KeyKind kind, unsigned char byte = 0, int number = 0);

  State state_ = State::Ground;
  // The parameter and intermediate bytes of the sequence so far (bounded:
  // a longer sequence is still consumed, and is Unknown).
  std::string parameters_;
  bool overlong_ = false;
  std::deque<Key> keys_;
};

}  // namespace grovan
