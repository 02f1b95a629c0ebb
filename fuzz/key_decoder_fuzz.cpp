// Arbitrary bytes through the key decoder.  The pair 0xFF 0x00 stands for
// the wait after a byte running out.  Checks: no crash, every key is well
// formed, no key is made from nothing, nothing stays pending after the
// last wait, and without ESC every byte is its own key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "devices/key_decoder.h"

using grovan::Key;
using grovan::KeyDecoder;
using grovan::KeyKind;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool isLetterOrDigit(unsigned char byte) {
  return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
         (byte >= 'a' && byte <= 'z');
}

void checkKey(const Key& key) {
  switch (key.kind) {
    case KeyKind::Function:
      check(key.number >= 1 && key.number <= 12 && key.byte == 0);
      break;
    case KeyKind::Alt:
      check(isLetterOrDigit(key.byte) && key.number == 0);
      break;
    case KeyKind::Character:
      check(key.byte != 3 && key.byte != 0x1b && key.number == 0);
      break;
    default:
      check(key.byte == 0 && key.number == 0);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  std::size_t fed = 0;
  bool sawEscape = false;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFF && i + 1 < size && data[i + 1] == 0x00) {
      decoder.timeout();
      ++i;
    } else {
      decoder.feed(data[i]);
      ++fed;
      sawEscape = sawEscape || data[i] == 0x1b;
    }
    while (decoder.hasKey()) keys.push_back(decoder.takeKey());
  }
  decoder.timeout();
  while (decoder.hasKey()) keys.push_back(decoder.takeKey());
  check(!decoder.pending());
  check(keys.size() <= fed);
  for (const Key& key : keys) checkKey(key);
  if (!sawEscape) {
    check(keys.size() == fed);
    std::size_t k = 0;
    for (std::size_t i = 0; i < size; ++i) {
      if (data[i] == 0xFF && i + 1 < size && data[i + 1] == 0x00) {
        ++i;
        continue;
      }
      const Key& key = keys[k++];
      if (data[i] == 3)
        check(key.kind == KeyKind::Break);
      else
        check(key.kind == KeyKind::Character && key.byte == data[i]);
    }
  }
  return 0;
}
