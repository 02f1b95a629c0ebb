// Answer scripts for whole sessions of the real program: the choices the
// menus allow and the answer lines that make them.
#pragma once

#include <string>
#include <vector>

namespace grovan::testing {

// One analysis as the operator chooses it.  `alpha` is empty unless the
// method is 8; `metric` is 0 for the methods that ask no metric (5, 6, 7).
struct Choice {
  int method = 1;
  std::string alpha;
  int metric = 0;
};

// Every combination the menus allow, the ALPHA bounds and their middle
// for the flexible strategy: methods 1-4 with metrics 1-3, methods 5-7,
// method 8 with ALPHA 0.6, 0.65, 0.7 and metrics 1-3 (24 in all).
std::vector<Choice> allChoices();

// "method 8, ALPHA 0.65, metric 1": for failure messages.
std::string describe(const Choice& choice);

// The answer lines of one analysis, without the closing answer.
std::string answersFor(const Choice& choice);

// A whole session: the analyses in order, "Y" between them, "N" at the end.
std::string sessionFor(const std::vector<Choice>& analyses);

}  // namespace grovan::testing
