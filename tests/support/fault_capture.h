// Runs an operation and tells which fault it raised, if any.
#pragma once

#include <optional>

#include "core/fault.h"

namespace grovan::testing {

template <typename Operation>
std::optional<FaultCode> faultOf(Operation&& operation) {
  try {
    operation();
  } catch (const Fault& fault) {
    return fault.code();
  }
  return std::nullopt;
}

}  // namespace grovan::testing
