// The 24 choices the menus allow, in the order a session runs them, for
// the tests and the benchmarks alike: methods 1-4 with metrics 1-3,
// methods 5-7 (which ask no metric), and method 8 with the bounds of ALPHA
// and their middle (0.6, 0.65, 0.7), each with metrics 1-3.
//
// Header only, without GoogleTest, so that the benchmarks include it too.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace grovan::testing {

struct MenuChoice {
  int method;
  std::string_view alpha;  // the ALPHA answer; empty unless method 8
  float alphaValue;        // the float that answer gives; 0 where none
  int metric;              // the metric answer; 0 where none is asked

  // The metric the dialogue leaves: methods 5, 6 and 7 take metric 2.
  int metricCode() const { return metric == 0 ? 2 : metric; }
};

inline constexpr std::array<MenuChoice, 24> MENU_CHOICES = {{
    {1, "", 0, 1},         {1, "", 0, 2},       {1, "", 0, 3},         {2, "", 0, 1},
    {2, "", 0, 2},         {2, "", 0, 3},       {3, "", 0, 1},         {3, "", 0, 2},
    {3, "", 0, 3},         {4, "", 0, 1},       {4, "", 0, 2},         {4, "", 0, 3},
    {5, "", 0, 0},         {6, "", 0, 0},       {7, "", 0, 0},         {8, "0.6", 0.6f, 1},
    {8, "0.6", 0.6f, 2},   {8, "0.6", 0.6f, 3}, {8, "0.65", 0.65f, 1}, {8, "0.65", 0.65f, 2},
    {8, "0.65", 0.65f, 3}, {8, "0.7", 0.7f, 1}, {8, "0.7", 0.7f, 2},   {8, "0.7", 0.7f, 3},
}};

// The answer lines of one analysis, each ended by LF, without the closing
// answer.
inline std::string answerLines(const MenuChoice& choice) {
  std::string lines = std::to_string(choice.method) + "\n";
  if (!choice.alpha.empty()) lines += std::string(choice.alpha) + "\n";
  if (choice.metric != 0) lines += std::to_string(choice.metric) + "\n";
  return lines;
}

}  // namespace grovan::testing
