#include "support/dialogue_script.h"

namespace grovan::testing {

std::vector<Choice> allChoices() {
  std::vector<Choice> choices;
  for (int method = 1; method <= 4; ++method)
    for (int metric = 1; metric <= 3; ++metric) choices.push_back({method, "", metric});
  for (int method = 5; method <= 7; ++method) choices.push_back({method, "", 0});
  for (const char* alpha : {"0.6", "0.65", "0.7"})
    for (int metric = 1; metric <= 3; ++metric) choices.push_back({8, alpha, metric});
  return choices;
}

std::string describe(const Choice& choice) {
  std::string text = "method " + std::to_string(choice.method);
  if (!choice.alpha.empty()) text += ", ALPHA " + choice.alpha;
  if (choice.metric != 0) text += ", metric " + std::to_string(choice.metric);
  return text;
}

std::string answersFor(const Choice& choice) {
  std::string lines = std::to_string(choice.method) + "\n";
  if (!choice.alpha.empty()) lines += choice.alpha + "\n";
  if (choice.metric != 0) lines += std::to_string(choice.metric) + "\n";
  return lines;
}

std::string sessionFor(const std::vector<Choice>& analyses) {
  std::string lines;
  for (std::size_t i = 0; i < analyses.size(); ++i) {
    if (i > 0) lines += "Y\n";
    lines += answersFor(analyses[i]);
  }
  return lines + "N\n";
}

}  // namespace grovan::testing
