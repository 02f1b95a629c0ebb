#include "report/result_svg.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

#include "report/result_text.h"
#include "text/number_format.h"

namespace grovan {

namespace {

// The picture's measures, in pixels at 100 %.
constexpr double MARGIN = 24;
constexpr double TITLE_SIZE = 14;    // font size of the title lines
constexpr double TITLE_PITCH = 20;   // from one title line to the next
constexpr double NAME_SIZE = 12;     // font size of the names and the ticks' numbers
constexpr double ROW_PITCH = 16;     // from one case to the next
constexpr double GLYPH_WIDTH = 0.6;  // a monospaced character's width, in font sizes
constexpr double NAME_GAP = 8;       // from a name to its case's line
constexpr double PLOT_WIDTH = 640;   // from level 0 to the scale's end
constexpr double TICK_LENGTH = 5;
constexpr double SCALE_HEIGHT = 40;  // the axis, its numbers and the caption
constexpr int TARGET_TICKS = 8;
// With more cases than a screen shows, the scale is drawn above them too.
constexpr std::size_t TOP_SCALE_CASES = 40;

constexpr std::string_view FONT = "DejaVu Sans Mono, Menlo, Consolas, monospace";
constexpr std::string_view LINK_COLOUR = "#1f4e79";
constexpr std::string_view GRID_COLOUR = "#d9d9d9";
constexpr std::string_view INK = "#000000";

// A coordinate to the hundredth of a pixel, in its shortest form.
void appendCoordinate(std::string& out, double value) {
  char digits[32];
  const double rounded = std::round(value * 100) / 100;
  const auto end = std::to_chars(digits, digits + sizeof digits, rounded == 0 ? 0.0 : rounded).ptr;
  out.append(digits, end);
}

void appendAttribute(std::string& out, std::string_view name, double value) {
  out += ' ';
  out += name;
  out += "=\"";
  appendCoordinate(out, value);
  out += '"';
}

// Text as XML character data: the markup characters as references; a
// byte that begins no UTF-8 character, and a character XML does not allow,
// as U+FFFD.
void appendEscaped(std::string& out, std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Character c = utf8CharacterAt(text, at);
    const std::uint32_t p = c.codePoint;
    if (!c.valid || (p < 0x20 && p != '\t') || p == 0xFFFE || p == 0xFFFF) {
      out += REPLACEMENT_CHARACTER;
    } else if (p == '&') {
      out += "&amp;";
    } else if (p == '<') {
      out += "&lt;";
    } else if (p == '>') {
      out += "&gt;";
    } else {
      out.append(text.substr(at, c.length));
    }
    at += c.length;
  }
}

void appendText(std::string& out, double x, double y, std::string_view text) {
  out += "<text";
  appendAttribute(out, "x", x);
  appendAttribute(out, "y", y);
  out += '>';
  appendEscaped(out, text);
  out += "</text>\n";
}

void appendLine(std::string& out, double x1, double y1, double x2, double y2) {
  out += "<line";
  appendAttribute(out, "x1", x1);
  appendAttribute(out, "y1", y1);
  appendAttribute(out, "x2", x2);
  appendAttribute(out, "y2", y2);
  out += "/>\n";
}

// The scale: from 0 (or the lowest level, when one is below 0) to a whole
// number of steps of 1, 2, 2.5 or 5 times a power of ten at or above the
// highest level, about TARGET_TICKS steps.
struct Scale {
  double low = 0;
  double step = 1;
  int steps = 1;
  int decimals = 0;       // of a tick's number in fixed form
  bool exponent = false;  // numbers too large or too small for fixed form

  double high() const { return low + step * steps; }
  double tick(int k) const { return low + step * k; }
};

Scale scaleFor(double lowest, double highest) {
  Scale scale;
  scale.low = std::min(0.0, lowest);
  if (!(highest > scale.low) || !std::isfinite(highest - scale.low)) return scale;
  const double rough = (highest - scale.low) / TARGET_TICKS;
  int power = static_cast<int>(std::floor(std::log10(rough)));
  const double fraction = rough / std::pow(10.0, power);
  double factor = fraction <= 1     ? 1
                  : fraction <= 2   ? 2
                  : fraction <= 2.5 ? 2.5
                  : fraction <= 5   ? 5
                                    : 10;
  if (factor == 10) factor = 1, ++power;
  scale.step = factor * std::pow(10.0, power);
  if (scale.low < 0) scale.low = std::floor(scale.low / scale.step) * scale.step;
  // A level within a millionth of a step above a tick ends the scale there:
  // the double of a float level lies a little off its decimal.
  scale.steps = std::max(1, static_cast<int>(std::ceil((highest - scale.low) / scale.step - 1e-6)));
  scale.exponent = power > 6 || power < -5;
  scale.decimals = std::max(0, -power + (factor == 2.5 ? 1 : 0));
  return scale;
}

void appendTickNumber(std::string& out, const Scale& scale, double value) {
  char digits[64];
  if (std::abs(value) < scale.step * 1e-9) value = 0;
  const auto end =
      scale.exponent
          ? std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 4).ptr
          : std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed,
                          scale.decimals)
                .ptr;
  out.append(digits, end);
}

// Where the picture's parts stand.
struct Frame {
  double width = 0;
  double height = 0;
  double plotLeft = 0;  // x of the scale's low end, where the cases' lines start
  double titleTop = MARGIN;
  double scaleTop = 0;  // y of the upper scale's axis; 0: none
  double rowsTop = 0;
  double scaleBottom = 0;  // y of the lower scale's axis
  Scale scale;

  double x(double level) const {
    return plotLeft + (level - scale.low) / (scale.high() - scale.low) * PLOT_WIDTH;
  }
  double rowY(std::size_t p) const { return rowsTop + (static_cast<double>(p) + 0.5) * ROW_PITCH; }
};

double textWidth(std::string_view text, double size) {
  return static_cast<double>(displayColumns(text)) * GLYPH_WIDTH * size;
}

void appendHeader(std::string& out, const Frame& frame, const std::vector<std::string>& titles) {
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\"";
  appendAttribute(out, "width", frame.width);
  appendAttribute(out, "height", frame.height);
  out += " viewBox=\"0 0 ";
  appendCoordinate(out, frame.width);
  out += ' ';
  appendCoordinate(out, frame.height);
  out += "\">\n<title>";
  for (std::size_t k = 0; k < titles.size(); ++k) {
    if (k > 0) out += ", ";
    appendEscaped(out, titles[k]);
  }
  out += "</title>\n";
  out += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
}

// Opens a group of texts in the picture's font and ink, of the size given
// and anchored as given ("" for the start, which needs no attribute).
void openTextGroup(std::string& out, double size, std::string_view anchor) {
  out += "<g font-family=\"";
  out += FONT;
  out += "\" font-size=\"";
  appendCoordinate(out, size);
  out += "\" fill=\"";
  out += INK;
  out += '"';
  if (!anchor.empty()) {
    out += " text-anchor=\"";
    out += anchor;
    out += '"';
  }
  out += ">\n";
}

void appendTitles(std::string& out, const std::vector<std::string>& lines) {
  openTextGroup(out, TITLE_SIZE, "");
  for (std::size_t k = 0; k < lines.size(); ++k)
    appendText(out, MARGIN, MARGIN + TITLE_SIZE + TITLE_PITCH * static_cast<double>(k), lines[k]);
  out += "</g>\n";
}

// An axis at y with its ticks and their numbers, below it (below) or above.
void appendScale(std::string& out, const Frame& frame, double y, bool below) {
  const Scale& scale = frame.scale;
  out += "<g stroke=\"";
  out += INK;
  out += "\" stroke-width=\"1\">\n";
  appendLine(out, frame.x(scale.low), y, frame.x(scale.high()), y);
  for (int k = 0; k <= scale.steps; ++k) {
    const double x = frame.x(scale.tick(k));
    appendLine(out, x, y, x, below ? y + TICK_LENGTH : y - TICK_LENGTH);
  }
  out += "</g>\n";
  openTextGroup(out, NAME_SIZE, "middle");
  const double numberY = below ? y + TICK_LENGTH + NAME_SIZE + 2 : y - TICK_LENGTH - 4;
  for (int k = 0; k <= scale.steps; ++k) {
    out += "<text";
    appendAttribute(out, "x", frame.x(scale.tick(k)));
    appendAttribute(out, "y", numberY);
    out += '>';
    appendTickNumber(out, scale, scale.tick(k));
    out += "</text>\n";
  }
  if (below) appendText(out, frame.x(scale.low) + PLOT_WIDTH / 2, numberY + 20, "DISTANCE");
  out += "</g>\n";
}

void appendGrid(std::string& out, const Frame& frame) {
  out += "<g stroke=\"";
  out += GRID_COLOUR;
  out += "\" stroke-width=\"1\">\n";
  for (int k = 1; k <= frame.scale.steps; ++k) {
    const double x = frame.x(frame.scale.tick(k));
    appendLine(out, x, frame.rowsTop, x, frame.scaleBottom);
  }
  out += "</g>\n";
}

void appendNames(std::string& out, const Frame& frame, std::span<const std::string> names,
                 const std::vector<std::int32_t>& rows) {
  openTextGroup(out, NAME_SIZE, "end");
  for (std::size_t p = 0; p < rows.size(); ++p)
    appendText(out, frame.plotLeft - NAME_GAP, frame.rowY(p) + NAME_SIZE * 0.35,
               names[static_cast<std::size_t>(rows[p])]);
  out += "</g>\n";
}

// Each merge as one path: from its upper part's end across to its level,
// down to its lower part, and back to that part's end.  A cluster stands
// midway between its two parts.
void appendLinks(std::string& out, const Frame& frame, const AnalysisResult& result,
                 const std::vector<std::pair<std::int32_t, std::int32_t>>& parts,
                 const std::vector<std::int32_t>& rows) {
  const std::size_t n = rows.size();
  std::vector<double> x(n + result.merges.size(), frame.plotLeft), y(x.size());
  for (std::size_t p = 0; p < n; ++p) y[static_cast<std::size_t>(rows[p])] = frame.rowY(p);
  out += "<g fill=\"none\" stroke=\"";
  out += LINK_COLOUR;
  out += "\" stroke-width=\"1.5\">\n";
  for (std::size_t k = 0; k < result.merges.size(); ++k) {
    const auto upper = static_cast<std::size_t>(parts[k].first);
    const auto lower = static_cast<std::size_t>(parts[k].second);
    const double level = frame.x(result.merges[k].level);
    out += "<path d=\"M";
    appendCoordinate(out, x[upper]);
    out += ' ';
    appendCoordinate(out, y[upper]);
    out += 'H';
    appendCoordinate(out, level);
    out += 'V';
    appendCoordinate(out, y[lower]);
    out += 'H';
    appendCoordinate(out, x[lower]);
    out += "\"/>\n";
    x[n + k] = level;
    y[n + k] = (y[upper] + y[lower]) / 2;
  }
  out += "</g>\n";
}

Frame frameFor(const AnalysisResult& result, std::span<const std::string> names,
               const std::vector<std::string>& titles, std::size_t titleCount) {
  Frame frame;
  double titleWidth = 0;
  for (const std::string& line : titles)
    titleWidth = std::max(titleWidth, textWidth(line, TITLE_SIZE));
  const double titlesBottom = MARGIN + TITLE_PITCH * static_cast<double>(titleCount);
  double nameWidth = 0;
  for (const std::string& name : names) nameWidth = std::max(nameWidth, textWidth(name, NAME_SIZE));
  frame.plotLeft = MARGIN + nameWidth + NAME_GAP;
  double lowest = 0, highest = 0;
  for (const LinkageRow& row : result.merges) {
    lowest = std::min<double>(lowest, row.level);
    highest = std::max<double>(highest, row.level);
  }
  frame.scale = scaleFor(lowest, highest);
  const bool topScale = names.size() > TOP_SCALE_CASES;
  frame.scaleTop = topScale ? titlesBottom + SCALE_HEIGHT - 8 : 0;
  frame.rowsTop = topScale ? frame.scaleTop + 4 : titlesBottom + 8;
  frame.scaleBottom = frame.rowsTop + ROW_PITCH * static_cast<double>(names.size()) + 4;
  // Half a tick number's width stands out past the scale's last tick.
  frame.width = std::max(titleWidth + 2 * MARGIN, frame.plotLeft + PLOT_WIDTH + 2 * MARGIN);
  frame.height = frame.scaleBottom + SCALE_HEIGHT + MARGIN;
  return frame;
}

std::string ierLine(Real32 ier) {
  std::string line = "IER = ";
  line += formatNumber(ier).view();
  return line;
}

}  // namespace

std::string svgPicture(const AnalysisResult& result, std::span<const std::string> names) {
  std::vector<std::string> lines = titleLines(result);
  std::string out;
  if (result.IER != 0 || result.rows.size() != names.size()) {
    const std::vector<std::string> heading = lines;
    lines.push_back(ierLine(result.IER));
    lines.push_back("*** DENDROGRAM NOT VALID ***");
    Frame frame;
    for (const std::string& line : lines)
      frame.width = std::max(frame.width, textWidth(line, TITLE_SIZE) + 2 * MARGIN);
    frame.height = 2 * MARGIN + TITLE_PITCH * static_cast<double>(lines.size());
    appendHeader(out, frame, heading);
    appendTitles(out, lines);
    out += "</svg>\n";
    return out;
  }
  const Frame frame = frameFor(result, names, lines, lines.size());
  const auto parts = clusterParts(result.merges, static_cast<int>(names.size()), result.rows);
  const auto rows = treeLeafOrder(parts, static_cast<int>(names.size()));
  out.reserve(2048 + names.size() * 110);
  appendHeader(out, frame, lines);
  appendTitles(out, lines);
  appendGrid(out, frame);
  if (frame.scaleTop > 0) appendScale(out, frame, frame.scaleTop, false);
  appendScale(out, frame, frame.scaleBottom, true);
  appendNames(out, frame, names, rows);
  appendLinks(out, frame, result, parts, rows);
  out += "</svg>\n";
  return out;
}

}  // namespace grovan
