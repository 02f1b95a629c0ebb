#include "devices/key_decoder.h"

#include <algorithm>

#include <optional>
#include <vector>

namespace grovan {

namespace {

constexpr unsigned char ESC = 0x1b;
constexpr unsigned char CTRL_C = 3;
constexpr std::size_t PARAMETER_LIMIT = 32;

// xterm's modifier parameter: 1 none, 5 Ctrl.
constexpr int NO_MODIFIER = 1;
constexpr int CTRL_MODIFIER = 5;

bool isFinal(unsigned char byte) { return byte >= 0x40 && byte <= 0x7e; }
bool isSequenceByte(unsigned char byte) { return byte >= 0x20 && byte <= 0x3f; }
bool isLetterOrDigit(unsigned char byte) {
  return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
         (byte >= 'a' && byte <= 'z');
}

Key key(KeyKind kind, int number = 0) { return Key{kind, 0, number}; }
const Key UNKNOWN = key(KeyKind::Unknown);

// "1;5" → {1, 5}; empty fields are absent.  Nothing for anything but
// digits and ';' (private markers, intermediates) or for too many fields.
std::optional<std::vector<std::optional<int>>> numbers(const std::string& parameters) {
  std::vector<std::optional<int>> fields(1);
  for (char c : parameters) {
    if (c == ';') {
      if (fields.size() == 3) return std::nullopt;
      fields.emplace_back();
    } else if (c >= '0' && c <= '9') {
      const int value = fields.back().value_or(0);
      if (value > 9999) return std::nullopt;
      fields.back() = value * 10 + (c - '0');
    } else {
      return std::nullopt;
    }
  }
  if (fields.size() > 2) return std::nullopt;
  return fields;
}

// The key of a cursor or editing final byte, plain and with Ctrl.
Key letterKey(unsigned char final, int modifier) {
  struct Entry {
    unsigned char final;
    KeyKind plain;
    KeyKind ctrl;
  };
  static const Entry table[] = {
      {'A', KeyKind::Up, KeyKind::Unknown},      {'B', KeyKind::Down, KeyKind::Unknown},
      {'C', KeyKind::Right, KeyKind::CtrlRight}, {'D', KeyKind::Left, KeyKind::CtrlLeft},
      {'H', KeyKind::Home, KeyKind::CtrlHome},   {'F', KeyKind::End, KeyKind::CtrlEnd},
  };
  for (const Entry& entry : table) {
    if (entry.final != final) continue;
    if (modifier == NO_MODIFIER) return key(entry.plain);
    if (modifier == CTRL_MODIFIER) return key(entry.ctrl);
    return UNKNOWN;
  }
  if (final >= 'P' && final <= 'S' && modifier == NO_MODIFIER)
    return key(KeyKind::Function, final - 'P' + 1);
  return UNKNOWN;
}

// The key of ESC [ n ~ (and rxvt's ESC [ n ^, which is the same with Ctrl).
Key tildeKey(int code, int modifier) {
  struct Entry {
    int code;
    KeyKind plain;
    KeyKind ctrl;
    int function;
  };
  static const Entry table[] = {
      {1, KeyKind::Home, KeyKind::CtrlHome, 0},
      {7, KeyKind::Home, KeyKind::CtrlHome, 0},
      {4, KeyKind::End, KeyKind::CtrlEnd, 0},
      {8, KeyKind::End, KeyKind::CtrlEnd, 0},
      {2, KeyKind::Insert, KeyKind::Unknown, 0},
      {3, KeyKind::Delete, KeyKind::Unknown, 0},
      {5, KeyKind::PageUp, KeyKind::CtrlPageUp, 0},
      {6, KeyKind::PageDown, KeyKind::CtrlPageDown, 0},
      {11, KeyKind::Function, KeyKind::Unknown, 1},
      {12, KeyKind::Function, KeyKind::Unknown, 2},
      {13, KeyKind::Function, KeyKind::Unknown, 3},
      {14, KeyKind::Function, KeyKind::Unknown, 4},
      {15, KeyKind::Function, KeyKind::Unknown, 5},
      {17, KeyKind::Function, KeyKind::Unknown, 6},
      {18, KeyKind::Function, KeyKind::Unknown, 7},
      {19, KeyKind::Function, KeyKind::Unknown, 8},
      {20, KeyKind::Function, KeyKind::Unknown, 9},
      {21, KeyKind::Function, KeyKind::Unknown, 10},
      {23, KeyKind::Function, KeyKind::Unknown, 11},
      {24, KeyKind::Function, KeyKind::Unknown, 12},
  };
  for (const Entry& entry : table) {
    if (entry.code != code) continue;
    if (modifier == NO_MODIFIER) return key(entry.plain, entry.function);
    if (modifier == CTRL_MODIFIER) return key(entry.ctrl);
    return UNKNOWN;
  }
  return UNKNOWN;
}

// Decodes a finished CSI sequence (ESC [ parameters final) or SS3 sequence
// (ESC O parameters final) into its key: Unknown when it is none the
// program knows.
Key decodeCsi(const std::string& parameters, unsigned char final) {
  const auto fields = numbers(parameters);
  if (!fields) return UNKNOWN;
  const std::optional<int> first = (*fields)[0];
  const int modifier = fields->size() > 1 ? (*fields)[1].value_or(NO_MODIFIER) : NO_MODIFIER;
  if (final == '~') return first ? tildeKey(*first, modifier) : UNKNOWN;
  if (final == '^') return first && fields->size() == 1 ? tildeKey(*first, CTRL_MODIFIER) : UNKNOWN;
  if (final == 'Z') return parameters.empty() ? key(KeyKind::ShiftTab) : UNKNOWN;
  // ESC [ A, ESC [ 1 ; 5 D: the first field, when there, is 1.
  if (first.value_or(1) != 1) return UNKNOWN;
  return letterKey(final, modifier);
}

Key decodeSs3(const std::string& parameters, unsigned char final) {
  // rxvt's Ctrl+arrows.
  if (parameters.empty() && final == 'c') return key(KeyKind::CtrlRight);
  if (parameters.empty() && final == 'd') return key(KeyKind::CtrlLeft);
  const auto fields = numbers(parameters);
  if (!fields) return UNKNOWN;
  // ESC O 5 D: a lone field is the modifier; ESC O 1 ; 5 D as in CSI.
  int modifier = NO_MODIFIER;
  if (fields->size() == 1) {
    modifier = (*fields)[0].value_or(NO_MODIFIER);
  } else {
    if ((*fields)[0].value_or(1) != 1) return UNKNOWN;
    modifier = (*fields)[1].value_or(NO_MODIFIER);
  }
  return letterKey(final, modifier);
}

}  // namespace

void KeyDecoder::emit(Key k) { keys_.push_back(k); }
void KeyDecoder::emit(KeyKind kind, unsigned char byte, int number) {
  keys_.push_back(Key{kind, byte, number});
}

Key KeyDecoder::takeKey() {
  Key k = keys_.front();
  keys_.pop_front();
  return k;
}

bool KeyDecoder::holdsBreak() const {
  return std::any_of(keys_.begin(), keys_.end(),
                     [](const Key& key) { return key.kind == KeyKind::Break; });
}

void KeyDecoder::clear() {
  keys_.clear();
  state_ = State::Ground;
  parameters_.clear();
  overlong_ = false;
}

void KeyDecoder::feed(unsigned char byte) {
  switch (state_) {
    case State::Ground:
      ground(byte);
      break;
    case State::Escape:
      escape(byte);
      break;
    case State::Csi:
    case State::Ss3:
      sequence(byte);
      break;
    case State::LinuxFunction:
      // The Linux console's F1 .. F5: ESC [ [ A .. ESC [ [ E.
      state_ = State::Ground;
      if (byte >= 'A' && byte <= 'E')
        emit(KeyKind::Function, 0, byte - 'A' + 1);
      else if (isFinal(byte))
        emit(UNKNOWN);
      else {
        emit(UNKNOWN);
        ground(byte);
      }
      break;
  }
}

void KeyDecoder::ground(unsigned char byte) {
  if (byte == ESC) {
    state_ = State::Escape;
  } else if (byte == CTRL_C) {
    emit(KeyKind::Break);
  } else {
    emit(KeyKind::Character, byte);
  }
}

void KeyDecoder::escape(unsigned char byte) {
  parameters_.clear();
  overlong_ = false;
  if (byte == '[') {
    state_ = State::Csi;
  } else if (byte == 'O') {
    state_ = State::Ss3;
  } else if (isLetterOrDigit(byte)) {
    state_ = State::Ground;
    emit(KeyKind::Alt, byte);
  } else if (byte >= 0x20 && byte <= 0x7f) {
    // Alt with some other printable key: a key, but none the program uses.
    state_ = State::Ground;
    emit(UNKNOWN);
  } else {
    // Esc, then a key of its own (another ESC, Enter, Ctrl+C, ...).
    state_ = State::Ground;
    emit(KeyKind::Escape);
    ground(byte);
  }
}

void KeyDecoder::sequence(unsigned char byte) {
  if (state_ == State::Csi && parameters_.empty() && !overlong_ && byte == '[') {
    state_ = State::LinuxFunction;
    return;
  }
  if (isFinal(byte)) {
    finishSequence(byte);
    return;
  }
  if (isSequenceByte(byte)) {
    if (parameters_.size() < PARAMETER_LIMIT)
      parameters_.push_back(static_cast<char>(byte));
    else
      overlong_ = true;
    return;
  }
  // A byte that cannot be part of a sequence breaks it off: what came so
  // far is one unknown key, and the byte is a key of its own.
  state_ = State::Ground;
  emit(UNKNOWN);
  ground(byte);
}

void KeyDecoder::finishSequence(unsigned char final) {
  const bool csi = state_ == State::Csi;
  state_ = State::Ground;
  if (overlong_)
    emit(UNKNOWN);
  else
    emit(csi ? decodeCsi(parameters_, final) : decodeSs3(parameters_, final));
  parameters_.clear();
  overlong_ = false;
}

void KeyDecoder::timeout() {
  switch (state_) {
    case State::Ground:
      return;
    case State::Escape:
      emit(KeyKind::Escape);
      break;
    case State::Ss3:
      if (parameters_.empty() && !overlong_)
        emit(KeyKind::Alt, 'O');
      else
        emit(UNKNOWN);
      break;
    case State::Csi:
    case State::LinuxFunction:
      emit(UNKNOWN);
      break;
  }
  state_ = State::Ground;
  parameters_.clear();
  overlong_ = false;
}

}  // namespace grovan
