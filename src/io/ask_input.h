// askInput: the question routine, the only way grovan takes an answer.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/arithmetic.h"
#include "devices/console.h"
#include "io/print_statement.h"

namespace grovan {

enum class ItemKind { Number, Text };
using ItemValue = std::variant<Real32, std::string>;

// Shows the prompt and "? ", reads one line (the line editor on a
// terminal, a line of standard input otherwise), ends the screen line and
// converts it; a line that does not convert is refused ("Redo from start")
// and asked again.  Returns one value per item, in order.  A break or the
// end of redirected input raises its fault and does not return.  The
// program asks one item at a time (askNumber, askText, below); the list of
// items is for the tests.  // test seam
std::vector<ItemValue> askInput(Console& console, PrintStatements& output, std::string_view prompt,
                                std::span<const ItemKind> items);

// The one-item questions of the dialogue.
Real32 askNumber(Console& console, PrintStatements& output);
std::string askText(Console& console, PrintStatements& output);

}  // namespace grovan
