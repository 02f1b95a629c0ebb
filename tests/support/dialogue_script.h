// Answer scripts for whole sessions of the real program: the choices the
// menus allow and the answer lines that make them.
#pragma once

#include <string>
#include <vector>

#include "support/menu_choices.h"

namespace grovan::testing {

// One analysis as the operator chooses it.
using Choice = MenuChoice;

// MENU_CHOICES as a list.
std::vector<Choice> allChoices();

// "method 8, ALPHA 0.65, metric 1": for failure messages.
std::string describe(const Choice& choice);

// The answer lines of one analysis, without the closing answer.
std::string answersFor(const Choice& choice);

// A whole session: the analyses in order, "Y" between them, "N" at the end.
std::string sessionFor(const std::vector<Choice>& analyses);

}  // namespace grovan::testing
