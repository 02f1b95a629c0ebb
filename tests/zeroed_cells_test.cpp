// ZeroedCells: zeros at first, what is written kept, copies and moves.
#include "core/zeroed_cells.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <utility>

namespace grovan {
namespace {

// Sizes around a small page (1,024 cells), half a large page and a large
// page (262,144 and 524,288 cells), and a block of several large pages
// that ends inside one.
TEST(ZeroedCells, EveryCellStartsAtZeroAndKeepsWhatIsWritten) {
  constexpr std::size_t LARGE = std::size_t{1} << 19;
  for (const std::size_t count :
       {std::size_t{1}, std::size_t{1023}, std::size_t{1024}, std::size_t{1025}, LARGE / 2 - 1,
        LARGE / 2, LARGE - 1, LARGE, LARGE + 1, 3 * LARGE + 7}) {
    SCOPED_TRACE(count);
    ZeroedCells cells(count);
    ASSERT_EQ(cells.size(), count);
    std::size_t nonZero = 0;
    for (std::size_t k = 0; k < count; ++k) nonZero += cells[k] != 0.0f;
    EXPECT_EQ(nonZero, 0u);
    // A block of half a large page or more starts on a large-page boundary.
    if (count >= LARGE / 2) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(cells.data()) % (LARGE * sizeof(Real32)), 0u);
    }
    for (std::size_t k = 0; k < count; ++k) cells[k] = static_cast<Real32>(k % 1000 + 1);
    const ZeroedCells copy(cells);
    std::size_t wrong = 0;
    for (std::size_t k = 0; k < count; ++k) {
      wrong += cells[k] != static_cast<Real32>(k % 1000 + 1);
      wrong += copy[k] != cells[k];
    }
    EXPECT_EQ(wrong, 0u);
    ZeroedCells moved(std::move(cells));
    EXPECT_EQ(moved.size(), count);
    EXPECT_EQ(moved[count - 1], copy[count - 1]);
    EXPECT_EQ(cells.size(), 0u);  // NOLINT(bugprone-use-after-move): a moved block is empty
  }
}

TEST(ZeroedCells, NoCellsAndTooManyCells) {
  ZeroedCells none(0);
  EXPECT_EQ(none.size(), 0u);
  const ZeroedCells copy(none);
  EXPECT_EQ(copy.size(), 0u);
  EXPECT_THROW(ZeroedCells(SIZE_MAX / sizeof(Real32)), std::bad_alloc);
  // Far more than memory: 2^60 cells, or on a 32-bit machine 2^30 (4 GiB).
  EXPECT_THROW(ZeroedCells(std::size_t{1} << (sizeof(std::size_t) >= 8 ? 60 : 30)), std::bad_alloc);
}

}  // namespace
}  // namespace grovan
