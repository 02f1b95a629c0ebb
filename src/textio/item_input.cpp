// Placeholder until the item conversions are written.
#include "textio/item_input.h"

namespace grovan {

std::string_view refusalMessage(ItemRefusal refusal) {
  switch (refusal) {
    case ItemRefusal::Overflow: return "Overflow";
    case ItemRefusal::TypeMismatch: return "Type mismatch";
    case ItemRefusal::None: break;
  }
  return "";
}

}  // namespace grovan
