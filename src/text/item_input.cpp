// readTextItem, and the messages of a refused number item.  The number
// conversion itself is in number_input.cpp.
#include "text/item_input.h"

#include <algorithm>

namespace grovan {

namespace {

bool isTextBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

}  // namespace

TextItem readTextItem(std::string_view line, std::size_t position) {
  std::size_t at = std::min(position, line.size());
  while (at < line.size() && isTextBlank(line[at])) ++at;
  TextItem item;
  if (at < line.size() && line[at] == '"') {
    const std::size_t start = at + 1;
    const std::size_t close = line.find('"', start);
    if (close == std::string_view::npos) {
      item.text = line.substr(start);
      item.end = line.size();
    } else {
      item.text = line.substr(start, close - start);
      item.end = close + 1;
    }
    return item;
  }
  std::size_t end = line.find(',', at);
  if (end == std::string_view::npos) end = line.size();
  std::size_t last = end;
  while (last > at && line[last - 1] == ' ') --last;  // a tab at the end stays
  item.text = line.substr(at, last - at);
  item.end = end;
  return item;
}

std::string_view refusalMessage(ItemRefusal refusal) {
  switch (refusal) {
    case ItemRefusal::Overflow:
      return "Overflow";
    case ItemRefusal::TypeMismatch:
      return "Type mismatch";
    case ItemRefusal::None:
      break;
  }
  return "";
}

}  // namespace grovan
