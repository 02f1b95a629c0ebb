/*
 * Checks the SVG dendrogram as text: regular expressions pull titles, ticks, names, paths and
 * sizes out of the picture and compare them with values worked out by hand. One test takes the
 * whole path from the built-in cases through clustering and printing to a stored picture, while
 * the others start from ready-made results. The geometry they rely on is 16 units a row, 640 units
 * for the level scale in the link test, and 0.6 x 12 units for each column of a name.
 */
#include "report/result_svg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "cluster/agglomeration.h"
#include "cluster/dissimilarity.h"
#include "report/report.h"
#include "support/case_values.h"
#include "support/report_fixtures.h"
#include "support/result_fixtures.h"

namespace grovan {
namespace {

using testing::FIVE_NAMES;
using testing::fiveCaseResult;
using testing::handMadeResult;

// Every match of the first group of `pattern`, in order.
std::vector<std::string> allOf(const std::string& text, const std::string& pattern) {
  // The pattern needs at least one group, since only group 1 is kept. The iterators point into the
  // text and the expression, so both have to outlive the loop.
  std::vector<std::string> found;
  const std::regex expression(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), expression);
       it != std::sregex_iterator(); ++it)
    found.push_back((*it)[1]);
  return found;
}

double attribute(const std::string& svg, const std::string& name) {
  // Looks only inside the opening svg tag and accepts plain numbers without a unit. A missing
  // attribute gives -1, which no real size can be.
  const std::vector<std::string> values = allOf(svg, "<svg [^>]*" + name + "=\"([0-9.]+)\"");
  return values.empty() ? -1 : std::atof(values[0].c_str());
}

std::vector<std::string> numberedNames(int n, const std::string& longest = "") {
  std::vector<std::string> names;
  for (int i = 1; i <= n; ++i) names.push_back("N" + std::to_string(i));
  // The long name replaces the first one, so the number of names, and with it the number of rows,
  // stays n.
  if (!longest.empty()) names[0] = longest;
  return names;
}

// n cases merged as a chain, n into n - 1 first, at levels 1, 2, ...
AnalysisResult chain(int n) {
  std::vector<MergeStep> steps;
  std::vector<std::int32_t> rows;
  // For n = 3 this gives 3 into 2 at level 1, then 2 into 1 at level 2. The levels only rise, so
  // the dendrogram is valid.
  for (int i = n; i >= 2; --i) steps.push_back({i, i - 1, static_cast<Real32>(n - i + 1)});
  for (int i = 0; i < n; ++i) rows.push_back(i);
  return handMadeResult(n, steps, rows);
}

TEST(SvgPicture, TheBuiltInWardDendrogramIsItsGoldenPicture) {
  Workspace ws = standardisedCaseWorkspace();
  // Both codes have to be set before the dissimilarities are computed, and clustering works on
  // what that step leaves in the workspace.
  ws.methodCode = 7;
  ws.metricCode = 2;
  computeDissimilarities(ws);
  agglomerate(ws);
  AnalysisResult result = agglomerationResult(ws);
  testing::PrinterCapture capture;
  DendrogramState dendrogram(ws.CASE_COUNT);
  printReportBody(ws, dendrogram, capture.out);
  // The row order comes from printing the report, so this has to follow printReportBody; the
  // captured printout itself is not looked at.
  addPrintedRows(ws, result);
  std::vector<std::string> names;
  // The workspace counts cases from 1 and the list from 0, so names[0] is case 1.
  for (long i = 1; i <= ws.CASE_COUNT; ++i) names.push_back(ws.caseName(i));
  // The comparison is byte for byte, so any change to the drawing, even in spacing or number
  // format, also needs a new stored picture.
  EXPECT_EQ(svgPicture(result, names),
            testing::readWholeFile(GROVAN_SOURCE_DIR "/docs/builtin-ward.svg"));
}

TEST(SvgPicture, TitlesNamesTopToBottomTicksAndNothingFromOutside) {
  const std::string svg = svgPicture(fiveCaseResult(), FIVE_NAMES);
  // Searching backwards from position 0 can only match at the very start, so nothing may come
  // before the XML declaration.
  EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0), 0u);
  EXPECT_NE(svg.find("version=\"1.1\""), std::string::npos);
  // Texts are collected in document order, so the list below also fixes that the titles come
  // first, then the ticks and the axis label, and the names last.
  const std::vector<std::string> texts = allOf(svg, "<text [^>]*>([^<]*)</text>");
  const std::vector<std::string> expected = {
      "HIERARCHIAL CLUSTER ANALYSIS",
      "SINGLE LINK",
      "L2 METRIC",
      "0.0",
      "0.5",
      "1.0",
      "1.5",
      "2.0",
      "2.5",
      "3.0",
      "3.5",
      "DISTANCE",
      "AMBER",
      "DAHLIA",
      "CEDAR",
      "BIRCH",
      "ELM",
  };
  EXPECT_EQ(texts, expected);
  const std::vector<std::string> nameRows =
      allOf(svg, "<text x=\"[0-9.]+\" y=\"([0-9.]+)\">(?:AMBER|BIRCH|CEDAR|DAHLIA|ELM)</text>");
  ASSERT_EQ(nameRows.size(), 5u);
  for (std::size_t p = 1; p < nameRows.size(); ++p)
    EXPECT_NEAR(std::atof(nameRows[p].c_str()) - std::atof(nameRows[p - 1].c_str()), 16, 0.01);
  // Each of these would make the picture run code or load something from elsewhere; it has to
  // display on its own.
  for (const char* outside : {"<script", "href", "<!DOCTYPE", "<image", "url(", "@import"})
    EXPECT_EQ(svg.find(outside), std::string::npos) << outside;
}

TEST(SvgPicture, EachLinkRunsFromItsPartsToItsLevel) {
  // Levels 0.5, 1.5, 2.25, 3 on a scale of 0 to 3: x = left + level / 3 x 640.
  const AnalysisResult result =
      handMadeResult(5, {{4, 1, 0.5f}, {5, 2, 1.5f}, {3, 1, 2.25f}, {2, 1, 3.0f}}, {0, 3, 2, 1, 4});
  const std::string svg = svgPicture(result, FIVE_NAMES);
  const std::regex path("<path d=\"M([0-9.]+) ([0-9.]+)H([0-9.]+)V([0-9.]+)H([0-9.]+)\"/>");
  std::vector<std::vector<double>> links;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), path); it != std::sregex_iterator();
       ++it) {
    std::vector<double> link;
    for (int g = 1; g <= 5; ++g) link.push_back(std::atof((*it)[g].str().c_str()));
    links.push_back(link);
  }
  ASSERT_EQ(links.size(), 4u);
  // The origin is read from the first link, so the margins may change without breaking the test.
  // Everything else is measured from it: level 2.25 lies 2.25 / 3 x 640 = 480 units to the right.
  const double left = links[0][0];
  const double top = links[0][1];  // the first row: AMBER
  auto x = [&](double level) { return left + level / 3 * 640; };
  auto y = [&](double row) { return top + row * 16; };
  // M upper-x upper-y H level V lower-y H lower-x, in step order.
  const std::vector<std::vector<double>> expected = {
      {left, y(0), x(0.5), y(1), left},          // DAHLIA into AMBER
      {left, y(3), x(1.5), y(4), left},          // ELM into BIRCH
      {x(0.5), y(0.5), x(2.25), y(2), left},     // CEDAR into the first cluster
      {x(2.25), y(1.25), x(3), y(3.5), x(1.5)},  // the two clusters
  };
  for (std::size_t k = 0; k < expected.size(); ++k) {
    // The small tolerance leaves room for coordinates rounded when they were written.
    for (std::size_t g = 0; g < 5; ++g) EXPECT_NEAR(links[k][g], expected[k][g], 0.006) << k;
  }
}

TEST(SvgPicture, NotValidShowsTheTitlesAndNoDendrogram) {
  // The second level lies below the first and IER is 1000. The titles still appear, with the IER
  // line and the notice in place of the axis, names and links.
  const AnalysisResult result = handMadeResult(3, {{2, 1, 0.5f}, {3, 1, 0.25f}}, {}, 6, 2, 1000);
  const std::string svg = svgPicture(result, std::vector<std::string>{"A", "B", "C"});
  const std::vector<std::string> texts = allOf(svg, "<text [^>]*>([^<]*)</text>");
  EXPECT_EQ(texts,
            (std::vector<std::string>{"HIERARCHIAL CLUSTER ANALYSIS", "CENTROID METHOD",
                                      "L2 METRIC", "IER =  1000", "*** DENDROGRAM NOT VALID ***"}));
  EXPECT_EQ(svg.find("<path"), std::string::npos);
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
}

TEST(SvgPicture, GrowsARowACaseAndWithTheLongestNameNeverSqueezing) {
  const double height50 = attribute(svgPicture(chain(50), numberedNames(50)), "height");
  const double height100 = attribute(svgPicture(chain(100), numberedNames(100)), "height");
  const double height32767 = attribute(svgPicture(chain(32767), numberedNames(32767)), "height");
  // Fifty more cases add 50 x 16 = 800 units, and the same rule holds up to 32767 cases, with no
  // upper limit on the height.
  EXPECT_DOUBLE_EQ(height100 - height50, 50 * 16);
  EXPECT_DOUBLE_EQ(height32767 - height50, (32767 - 50) * 16);
  const double narrow = attribute(svgPicture(chain(50), numberedNames(50)), "width");
  const std::string longName(60, 'W');
  const double wide = attribute(svgPicture(chain(50), numberedNames(50, longName)), "width");
  // The name grows from 3 to 60 columns, so the picture widens by 57 x 7.2 = 410.4 units.
  EXPECT_NEAR(wide - narrow, (60 - 3) * 0.6 * 12, 0.01);  // N50 was the longest
  // A wide character takes two columns.
  const double cjk =
      attribute(svgPicture(chain(50), numberedNames(50, "\xE6\x9D\xB1\xE4\xBA\xAC")), "width");
  // Two wide characters make 4 columns although they are 6 bytes, so the width must not be counted
  // in bytes.
  EXPECT_NEAR(cjk - narrow, (4 - 3) * 0.6 * 12, 0.01);
}

TEST(SvgPicture, NamesAreEscapedAsXmlText) {
  const AnalysisResult result = handMadeResult(2, {{2, 1, 1}}, {0, 1});
  // XML 1.0 does not allow the control character 0x01, and 0xFF never occurs in UTF-8. Each
  // becomes the replacement character U+FFFD, and the letters around it stay.
  const std::string svg =
      svgPicture(result, std::vector<std::string>{"A&B <c>", std::string("x\x01y\xFFz")});
  EXPECT_NE(svg.find(">A&amp;B &lt;c&gt;</text>"), std::string::npos);
  EXPECT_NE(svg.find(">x\xEF\xBF\xBDy\xEF\xBF\xBDz</text>"), std::string::npos);
}

TEST(SvgPicture, ScalesForLevelsOfEverySize) {
  struct Case {
    float highest;
    std::vector<std::string> ticks;  // the first and the last
  };
  // The scale ends at a round number at or above the highest level: 7 stays 7, but 7.2 goes up to
  // 8. When every level is 0 it runs to 1, so it never has zero length. The float 1e-7f is
  // slightly more than 1e-07 and must still end there, not one tick further.
  const std::vector<Case> cases = {
      {0, {"0", "1"}},  // every level 0
      {1e-7f, {"0", "1e-07"}},
      {7, {"0", "7"}},
      {7.2f, {"0", "8"}},
      {40.39f, {"0", "50"}},
      {2.3e9f, {"0", "2.5e+09"}},
  };
  for (const Case& c : cases) {
    const AnalysisResult result = handMadeResult(2, {{2, 1, c.highest}}, {0, 1});
    const std::string svg = svgPicture(result, std::vector<std::string>{"A", "B"});
    // The pattern takes only texts that look like numbers, so the titles and the names A and B
    // drop out.
    const std::vector<std::string> ticks =
        allOf(svg, "<text x=\"[0-9.]+\" y=\"[0-9.]+\">([-0-9.e+]+)</text>");
    // Stops the test here if ticks are missing, because front and back need a list that is not
    // empty.
    ASSERT_GE(ticks.size(), 2u) << c.highest;
    EXPECT_EQ(ticks.front(), c.ticks[0]) << c.highest;
    EXPECT_EQ(ticks.back(), c.ticks[1]) << c.highest;
  }
}

}  // namespace
}  // namespace grovan
