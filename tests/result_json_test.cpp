/*
 * Checks the one-line JSON record of an analysis and the number writer beneath it. Results are
 * built by hand or taken from the five-case example, passed through jsonRecord, and compared as
 * text, either whole or after cutting out the part under test. Those cuts rely on the order of the
 * keys: the codes and names first, then "cases", "merges" and "order".
 */
#include "report/result_json.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/result_fixtures.h"

namespace grovan {
namespace {

using testing::FIVE_NAMES;
using testing::fiveCaseResult;
using testing::handMadeResult;

TEST(JsonRecord, TheWholeLineOfTheFiveCaseExample) {
  // Each merge is [a, b, level, size]. Cases are 0 to 4, and merge k, counted from 0, makes
  // cluster 5 + k. So [2,5,...,3] joins case 2 to the cluster of cases 0 and 3, and [6,7,...,5]
  // joins the clusters of sizes 2 and 3.
  EXPECT_EQ(jsonRecord(fiveCaseResult(), FIVE_NAMES),
            "{\"method\":1,\"method_name\":\"SINGLE LINK\",\"alpha\":null,\"metric\":2,"
            "\"metric_name\":\"L2 METRIC\",\"ier\":0,"
            "\"cases\":[\"AMBER\",\"BIRCH\",\"CEDAR\",\"DAHLIA\",\"ELM\"],"
            "\"merges\":[[0,3,0.949999988079071,2],[1,4,1.5499999523162842,2],"
            "[2,5,2.1500000953674316,3],[6,7,3.1500000953674316,5]],"
            "\"order\":[0,3,2,1,4]}\n");
}

TEST(JsonRecord, ALevelReadsBackAsItsStoredValueExactly) {
  const float levels[] = {0.1061763f,
                          1e-7f,
                          std::numeric_limits<float>::max(),
                          std::numeric_limits<float>::denorm_min(),
                          123456792.0f,
                          -0.0f,
                          40.39266f};
  for (const float level : levels) {
    std::string text;
    appendJsonNumber(text, level);
    double back = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), back);
    EXPECT_EQ(error, std::errc()) << text;
    EXPECT_EQ(end, text.data() + text.size()) << text;
    EXPECT_EQ(back, static_cast<double>(level)) << text;
    // -0.0 equals 0.0 in the comparison above, so only the sign bit shows a lost minus.
    EXPECT_EQ(std::signbit(back), std::signbit(level)) << text;
  }
  // The shortest form of the widened value, not of the float.
  std::string text;
  appendJsonNumber(text, 0.1061763f);
  EXPECT_EQ(text, "0.10617630183696747");
}

TEST(JsonRecord, ValuesJsonCannotHoldAreNull) {
  for (const double value :
       {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN()}) {
    std::string text;
    appendJsonNumber(text, value);
    EXPECT_EQ(text, "null");
  }
}

// The text between "cases":[ and ], for one name.
std::string casesOf(const std::string& name) {
  const AnalysisResult result = handMadeResult(2, {{2, 1, 1}}, {0, 1});
  const std::string line = jsonRecord(result, std::vector<std::string>{name, "B"});
  // The 9 is the length of "cases":[ with its quotes. The second case, "B", marks the end, so a
  // name under test must not contain that closing text itself.
  const std::size_t start = line.find("\"cases\":[") + 9;
  return line.substr(start, line.find(",\"B\"]", start) - start);
}

TEST(JsonRecord, NamesAreEscapedAsJsonAsks) {
  struct Case {
    std::string name, written;
  };
  const std::vector<Case> cases = {
      {"Station_1", "\"Station_1\""},
      {"North Carolina", "\"North Carolina\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"tab\there", "\"tab\\u0009here\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"Gen\xC3\xA8ve", "\"Gen\xC3\xA8ve\""},
      {"\xE6\x9D\xB1\xE4\xBA\xAC", "\"\xE6\x9D\xB1\xE4\xBA\xAC\""},
      {"emoji \xF0\x9F\x98\x80", "\"emoji \xF0\x9F\x98\x80\""},
      {"</script>", "\"</script>\""},
      // Bytes that begin no UTF-8 character: U+FFFD each.
      {"bad\xFF", "\"bad\xEF\xBF\xBD\""},
      {"cut\xC3", "\"cut\xEF\xBF\xBD\""},
      {"overlong\xC0\xAF", "\"overlong\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"surrogate\xED\xA0\x80", "\"surrogate\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const Case& c : cases) EXPECT_EQ(casesOf(c.name), c.written) << c.name;
}

TEST(JsonRecord, CodesNamesAlphaAndOrderFollowTheAnalysis) {
  struct Case {
    Real32 method, metric, ier, alpha;
    const char* expected;  // the keys before "cases", and "order"
  };
  const std::vector<Case> cases = {
      {7, 2, 0, 0,
       "\"method\":7,\"method_name\":\"WARD'S METHOD\",\"alpha\":null,\"metric\":2,"
       "\"metric_name\":\"L2 METRIC\",\"ier\":0|[0,1,2]"},
      {8, 3, 0, 0.65f,
       "\"method\":8,\"method_name\":\"FLEXIBLE STRAEGY\",\"alpha\":0.6499999761581421,"
       "\"metric\":3,\"metric_name\":\"L-inf METRIC\",\"ier\":0|[0,1,2]"},
      {2.5f, 1, 1001, 0,
       "\"method\":2.5,\"method_name\":null,\"alpha\":null,\"metric\":1,"
       "\"metric_name\":\"L1 METRIC\",\"ier\":1001|null"},
      {6, 2, 1000, 0,
       "\"method\":6,\"method_name\":\"CENTROID METHOD\",\"alpha\":null,\"metric\":2,"
       "\"metric_name\":\"L2 METRIC\",\"ier\":1000|null"},
  };
  for (const Case& c : cases) {
    // A result with a nonzero error code gets no rows, and its record must then say null for
    // "order" and not an empty list.
    const std::vector<std::int32_t> rows =
        c.ier == 0 ? std::vector<std::int32_t>{0, 1, 2} : std::vector<std::int32_t>{};
    const AnalysisResult result =
        handMadeResult(3, {{2, 1, 1}, {3, 1, 2}}, rows, c.method, c.metric, c.ier, c.alpha);
    const std::string line = jsonRecord(result, std::vector<std::string>{"A", "B", "C"});
    // Drops the opening brace and stops before the comma. Below, 8 is the length of "order": with
    // its quotes, and the final 2 removes the closing brace and the newline, so only the list or
    // null remains.
    const std::string keys = line.substr(1, line.find(",\"cases\"") - 1);
    const std::size_t order = line.find("\"order\":") + 8;
    EXPECT_EQ(keys + "|" + line.substr(order, line.size() - order - 2), c.expected);
  }
}

TEST(JsonRecord, ReversedLevelsStillGiveEveryMerge) {
  // The second level lies below the first, yet the merges stay in step order. Case 3 is number 2
  // and the first merge made cluster 3, which gives [2,3,-0.25,3].
  const AnalysisResult result =
      handMadeResult(3, {{2, 1, 0.5f}, {3, 1, -0.25f}}, {}, 7.5f, 2, 1000);
  const std::string line = jsonRecord(result, std::vector<std::string>{"A", "B", "C"});
  EXPECT_NE(line.find("\"merges\":[[0,1,0.5,2],[2,3,-0.25,3]]"), std::string::npos) << line;
}

}  // namespace
}  // namespace grovan
