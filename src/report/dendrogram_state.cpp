/*
 * Sizes the per-case tables and the glyph grid once, turning a failed allocation into an
 * OutOfMemory fault.
 */
#include "report/dendrogram_state.h"

#include <exception>

#include "core/fault.h"

namespace grovan {

DendrogramState::DendrogramState(int caseCount) : caseCount_(caseCount) {
  const auto n = static_cast<std::size_t>(caseCount);
  try {
    blockEnd_.assign(n, 0);
    movedItems_.assign(n + 1, 0);
    movedEnds_.assign(n + 1, 0);
    linkDrawn_.assign(n, 0);
    caseRow_.assign(n, 0);
    blockLeader_.assign(n, 0);
    nextInBlock_.assign(n, 0);
    blockLast_.assign(n, 0);
    // Cell c * n + r peaks at 24 * n + n, which equals this size.
    glyphGrid_ = ZeroedCells(GLYPH_COLUMNS * n);
  } catch (const std::exception&) {
    // std::bad_alloc, or std::length_error for more cells than a vector holds.
    raiseFault(FaultCode::OutOfMemory);
  }
}

}  // namespace grovan
