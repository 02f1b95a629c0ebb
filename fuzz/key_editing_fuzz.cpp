// Raw terminal bytes through the key decoder into the edit state machine,
// as a typed answer goes: every key the decoder makes is applied to the
// line.  The pair 0xFF 0x00 stands for the wait after a byte running out.
// Checks: no crash; after every key the cursor lies within the line, the
// line within its 255 characters; only Enter accepts and only Ctrl+C
// breaks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "devices/key_decoder.h"
#include "io/line_editor.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// Applies one key; false once the line is done (accepted or broken off).
bool apply(grovan::EditState& state, const grovan::Key& key) {
  const grovan::EditAction action = grovan::applyKey(state, key);
  check(state.cursor <= state.line.size());
  check(state.line.size() <= grovan::INPUT_LINE_MAX);
  const bool enter = key.kind == grovan::KeyKind::Character && key.byte == 13;
  check((action == grovan::EditAction::Accept) == enter);
  check((action == grovan::EditAction::Break) == (key.kind == grovan::KeyKind::Break));
  return action != grovan::EditAction::Accept && action != grovan::EditAction::Break;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  grovan::KeyDecoder decoder;
  grovan::EditState state;
  auto applyDecodedKeys = [&] {
    while (decoder.hasKey()) {
      // A finished line starts the next one afresh, as the next question does.
      if (!apply(state, decoder.takeKey())) state = grovan::EditState{};
    }
  };
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFF && i + 1 < size && data[i + 1] == 0x00) {
      decoder.timeout();
      ++i;
    } else {
      decoder.feed(data[i]);
    }
    applyDecodedKeys();
  }
  decoder.timeout();
  applyDecodedKeys();
  return 0;
}
