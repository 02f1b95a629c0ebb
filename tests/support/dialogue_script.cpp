/*
 * Turns menu choices into the text a whole session reads as its input, and into short descriptions
 * for failure messages.
 */
#include "support/dialogue_script.h"

namespace grovan::testing {

std::vector<Choice> allChoices() { return {MENU_CHOICES.begin(), MENU_CHOICES.end()}; }

std::string describe(const Choice& choice) {
  std::string text = "method " + std::to_string(choice.method);
  if (!choice.alpha.empty()) text += ", ALPHA " + std::string(choice.alpha);
  if (choice.metric != 0) text += ", metric " + std::to_string(choice.metric);
  return text;
}

std::string answersFor(const Choice& choice) { return answerLines(choice); }

std::string sessionFor(const std::vector<Choice>& analyses) {
  std::string lines;
  for (std::size_t i = 0; i < analyses.size(); ++i) {
    if (i > 0) lines += "Y\n";
    lines += answersFor(analyses[i]);
  }
  // Two analyses give the first's answers, Y, the second's answers, N; an empty list gives N
  // alone.
  return lines + "N\n";
}

}  // namespace grovan::testing
