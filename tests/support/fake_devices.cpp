#include "support/fake_devices.h"

#include "core/fault.h"

namespace grovan::testing {

// Hands out scripted lines in order; a pending break is raised first, once, and uses up no line.
std::optional<std::string> FakeConsole::readLine() {
  if (breakOnNextRead) {
    breakOnNextRead = false;
    raiseFault(FaultCode::Break);
  }
  if (lines.empty()) return std::nullopt;
  std::string line = lines.front();
  lines.pop_front();
  return line;
}

}  // namespace grovan::testing
