/*
 * Builds one analysis as a single JSON line by appending to one string, with no tree of values in
 * between. jsonRecord fixes the order of the keys and writes the punctuation, while small helpers
 * append strings, integers and numbers. Absent values become null, so the line has the same keys
 * for any method or metric.
 */
#include "report/result_json.h"

#include <charconv>
#include <cmath>

#include "core/method_table.h"
#include "report/result_text.h"

namespace grovan {

namespace {

constexpr char HEX_DIGITS[] = "0123456789abcdef";

void appendString(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t at = 0; at < text.size();) {
    // The step below uses length for invalid input too, so it must be at least 1 there or the loop
    // would not end.
    const Utf8Character c = utf8CharacterAt(text, at);
    if (!c.valid) {
      out += REPLACEMENT_CHARACTER;
    } else if (c.codePoint == '"' || c.codePoint == '\\') {
      out += '\\';
      out += static_cast<char>(c.codePoint);
    } else if (c.codePoint < 0x20) {
      out += "\\u00";
      out += HEX_DIGITS[c.codePoint >> 4];
      out += HEX_DIGITS[c.codePoint & 0xF];
    } else {
      out.append(text.substr(at, c.length));
    }
    at += c.length;
  }
  out += '"';
}

void appendInteger(std::string& out, long value) {
  // A 64-bit long needs at most 20 characters, sign included. to_chars adds no terminator, hence
  // the append up to end.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

void appendNameOrNull(std::string& out, const std::string& name) {
  if (name.empty())
    out += "null";
  else
    appendString(out, name);
}

}  // namespace

void appendJsonNumber(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // The shortest form of a double takes at most 24 characters. A Real32 nearest to 0.1 arrives
  // widened and prints as 0.10000000149011612. to_chars ignores the locale, so the decimal sign
  // stays a point.
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

std::string jsonRecord(const AnalysisResult& result, std::span<const std::string> names) {
  std::string out;
  // An estimate that saves reallocations; longer names merely make the string grow.
  out.reserve(64 + names.size() * 16 + result.merges.size() * 40 + result.rows.size() * 7);
  out += "{\"method\":";
  appendJsonNumber(out, result.methodCode);
  out += ",\"method_name\":";
  appendNameOrNull(out, methodName(result.methodCode));
  out += ",\"alpha\":";
  if (asksAlpha(result.methodCode))
    appendJsonNumber(out, result.alpha);
  else
    out += "null";
  out += ",\"metric\":";
  appendJsonNumber(out, result.metricCode);
  out += ",\"metric_name\":";
  appendNameOrNull(out, metricName(result.metricCode));
  out += ",\"ier\":";
  appendJsonNumber(out, result.IER);
  out += ",\"cases\":[";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ',';
    appendString(out, names[i]);
  }
  out += "],\"merges\":[";
  for (std::size_t k = 0; k < result.merges.size(); ++k) {
    const LinkageRow& row = result.merges[k];
    out += k > 0 ? ",[" : "[";
    appendInteger(out, row.a);
    out += ',';
    appendInteger(out, row.b);
    out += ',';
    appendJsonNumber(out, row.level);
    out += ',';
    appendInteger(out, row.size);
    out += ']';
  }
  out += "],\"order\":";
  if (result.IER != 0) {
    out += "null";
  } else {
    out += '[';
    for (std::size_t p = 0; p < result.rows.size(); ++p) {
      if (p > 0) out += ',';
      appendInteger(out, result.rows[p]);
    }
    out += ']';
  }
  out += "}\n";
  return out;
}

}  // namespace grovan
