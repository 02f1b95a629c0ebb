// The agglomeration by column minima.
//
// The merge of a step is the one the plain pair search finds: it visits the
// active pairs (i, j), i < j, by i and then by j, and takes a pair whenever
// its value is at or below the running minimum.  Of that search only four
// facts matter: the smallest value m, the last pair in that order at m (the
// merge), whether another pair is at m, and the last but one at m (the tied
// pair).  "Last in that order" is the largest pair when pairs are compared
// by i first and j second.
//
// Those facts follow from what each column of the triangle keeps (the cells
// (i, j) of one j lie side by side in the packed triangle): the smallest
// value over its active i < j, how many cells hold it, and the largest and
// the next largest i among them.  The merge is (last, j) of the largest
// such pair among the columns at m; the tied pair is the larger of that
// column's next largest i and the other columns' largest.
//
// A merge of (low, high) changes cell (low, k) in every column k > low,
// takes cell (high, k) out of every column k > high, rewrites the whole of
// column low and drops column high; columns k < low keep every cell.  Each
// column's minimum is kept true through these changes with the old and new
// value of each cell in hand; only a column that loses the last of its
// minimum cells, or one of its two kept ones while a third is at the
// minimum, is read again.  The update visits the active cases in ascending
// order, so the same pass rewrites the cells, keeps the columns true and
// reads again the ones that need it.  The merge of the columns' minima is
// kept in a tree over the cases (ColumnTree), whose leaves are set again
// only for the few columns a step moves: most columns' minima are where
// they were, and a step joins a few dozen nodes where a search would join
// every column.
//
// The search starts from SEARCH_START_LEVEL (agglomeration.h), which is
// not the largest Real32; a search that finds no pair at or below it is
// repeated from infinity, which every stored value lies below.  So the
// merge is always the pair of the smallest value, above the start level or
// not, and the start level needs no test of its own.
// A cell holding a NaN (which store() never writes) compares with nothing
// and is never a column's minimum; when every active pair holds one, the
// first active pair in that order is merged at its value.
//
// On a large data set the pass of a step is shared out among a team of
// threads, slices of the active cases in ascending order: the cells of a
// slice, the columns it keeps and its list of the columns it moved are its
// own, and the slices' results are joined in order, so the outcome is the
// same for any number of threads.  Only where no update of the step can raise a
// fault: a fault must leave the cells as the plain order of the updates
// leaves them, and a step that might raise one runs in that order on one
// thread.  That is known from a bound on the magnitude of every cell, kept
// from step to step.
//
// The steps as plainly written (every pair visited at every step) stay the
// tests' reference; the result is the same to the bit: every cell, level,
// partner, size and IER.
#include "cluster/agglomeration.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

#include "cluster/check_ins.h"
#include "cluster/dissimilarity.h"
#include "cluster/mean_step.h"
#include "cluster/single_link.h"
#include "cluster/step_lanes.h"
#include "cluster/ward_step.h"
#include "cluster/wide_lanes.h"
#include "cluster/worker_team.h"
#include "core/method_table.h"

namespace grovan {

namespace {

constexpr Extended IER_TIE_STEP = 1;
constexpr Extended IER_REVERSAL_STEP = 1000;

// Up to this many cases the plain scan of every pair at every step costs
// less than keeping the columns' minima.
constexpr long SCAN_CASES = 16;

// The steps are shared out among as many threads as the first step's pass
// is worth (membersFor), at about STEP_CASE_NANOSECONDS an active case
// (one thread's steps at 2,000 to 10,000 cases in BM_Agglomerate, on the
// machine of docs/performance.md), each step's pass in SLICES_PER_MEMBER
// slices a member.  A step is cut only where each slice has at least
// SLICE_WORK to do, a cell of the merged column counting 1 and one a
// column apart SCATTERED_WORK (both measured on that machine too); smaller
// steps run on one thread.
constexpr double STEP_CASE_NANOSECONDS = 10;
// Below this many cases the column minima's steps stay on one thread
// whatever membersFor says: a step of a few microseconds pays more for
// its cells' cache lines going from core to core than the sharing saves
// (pinned to four cores of the machine of docs/performance.md, a team of
// them took 1.6 to 2 times as long as one thread at 2,000 cases, and 1.3
// to 1.8 times at 1,000, methods 2, 4 and 7; a team of two took 13 to 35
// % longer at 2,000 cases, Ward's method, on four of five pairs of its
// processors, and 17 % less time on the fifth).
constexpr long TEAM_CASES = 2500;
constexpr int SLICES_PER_MEMBER = 2;
constexpr long SLICE_WORK = 256;
constexpr long SCATTERED_WORK = 3;

// A column is read again from all of its cells, those of the cases that
// have left marked (ColumnMinimum::readMarked), where at least one in
// MARKED_READING_SHARE is active; from the active cells alone elsewhere.
// At 2,000 cases the whole run of methods 4 and 7 took 2 to 3 % less time
// so (one core, the machine of docs/performance.md); one in two or one in
// eight were within the noise of it.
constexpr long MARKED_READING_SHARE = 4;

// The triangle is first read in rounds of about READ_ROUND_CELLS cells, at
// most READ_ROUNDS_LIMIT of them, with a word to the watcher after each;
// a cell costs one thread about READ_CELL_NANOSECONDS to read (0.6 ms for
// the 2 million cells of 2,000 cases, on the machine of
// docs/performance.md).
constexpr long READ_ROUND_CELLS = 1L << 23;
constexpr long READ_ROUNDS_LIMIT = 256;
constexpr double READ_CELL_NANOSECONDS = 0.3;

// The start of the column of case j in the packed triangle: the pair
// (i, j), i < j, is at cell column(j) + i.  64-bit throughout.
constexpr long column(long j) { return triangleIndex(0, j); }

// Room for a few hundred cases without an allocation; the program's own
// data set has ten.
constexpr std::size_t INLINE_CASES = 256;

template <typename T>
class CaseArray {
 public:
  explicit CaseArray(std::size_t size) {
    if (size > INLINE_CASES) overflow_.resize(size);
    data_ = size > INLINE_CASES ? overflow_.data() : inline_.data();
  }
  T& operator[](long k) { return data_[k]; }
  T* data() { return data_; }

 private:
  std::array<T, INLINE_CASES> inline_;
  std::vector<T> overflow_;
  T* data_;
};

// The bits that make a Real32 a NaN when they are OR'ed into it (all of the
// exponent, and the quiet bit of the significand): a cell of a case that
// has left, so marked, compares with nothing, as the cells of the active
// cases that hold a NaN do.
constexpr std::uint32_t LEFT_CASE_BITS = 0x7FC00000;

// The active cases in ascending order, each with the start of its column;
// and for every case 1 .. N the bits a column's reading OR's into its cell
// (left(k): 0 while k is active, LEFT_CASE_BITS once it has left).  It
// holds exactly the cases whose absorbed flag is not 1.
class ActiveCases {
 public:
  explicit ActiveCases(long n)
      : cases_(static_cast<std::size_t>(n)),
        columns_(static_cast<std::size_t>(n)),
        left_(static_cast<std::size_t>(n)),
        count_(n) {
    for (long p = 0; p < n; ++p) {
      cases_[p] = static_cast<std::int32_t>(p + 1);
      columns_[p] = column(p + 1);
      left_[p] = 0;
    }
  }
  long count() const { return count_; }
  long operator[](long position) { return cases_[position]; }
  const std::int32_t* data() { return cases_.data(); }
  const long* columns() { return columns_.data(); }
  // left()[k] for case k.
  const std::uint32_t* left() { return left_.data() - 1; }
  // Takes the case at position out; the ones after it move up one place.
  void remove(long position) {
    std::int32_t* const cases = cases_.data();
    long* const columns = columns_.data();
    left_[cases[position] - 1] = LEFT_CASE_BITS;
    --count_;
    if (count_ - position <= FEW_AFTER) {  // cheaper than the calls
      for (long p = position; p < count_; ++p) {
        cases[p] = cases[p + 1];
        columns[p] = columns[p + 1];
      }
      return;
    }
    const auto after = static_cast<std::size_t>(count_ - position);
    std::memmove(cases + position, cases + position + 1, after * sizeof *cases);
    std::memmove(columns + position, columns + position + 1, after * sizeof *columns);
  }

 private:
  static constexpr long FEW_AFTER = 16;
  CaseArray<std::int32_t> cases_;
  CaseArray<long> columns_;
  CaseArray<std::uint32_t> left_;
  long count_;
};

// The minimum of one column j over its active cells (i, j), i < j.
//
// count is the number of cells at level, exactly.  When count is 0 no cell
// is at level and every cell lies above it (or is a NaN): level is then a
// bound, and a cell that comes in at or below it is the new minimum alone.
// When topKnown, last and butOne are the largest and the next largest i of
// the cells at level (0 where there is none); the others at level lie below
// butOne.  A column with count 0, or whose two largest are not known, must
// be read again before it takes part in a search.
struct ColumnMinimum {
  Real32 level;
  std::int32_t count;
  std::int32_t last;
  std::int32_t butOne;
  bool topKnown;

  void clear() { *this = {std::numeric_limits<Real32>::infinity(), 0, 0, 0, true}; }
  bool needsReading() const { return count == 0 || !topKnown; }

  // Cell i comes in with value v.  A NaN compares with nothing.
  void insert(long i, Real32 v) {
    if (v < level) {
      *this = {v, 1, static_cast<std::int32_t>(i), 0, true};
    } else if (v == level) {  // also the first cell at a bound, count 0
      ++count;
      if (!topKnown) return;
      if (i > last) {
        butOne = last;
        last = static_cast<std::int32_t>(i);
      } else if (i > butOne) {
        butOne = static_cast<std::int32_t>(i);
      }
    }
  }

  // Cell i, whose value was w, leaves.  False where the column is as it
  // was: the cell was not at its minimum.
  bool remove(long i, Real32 w) {
    if (!(count > 0 && w == level)) return false;
    --count;
    if (!topKnown) return true;
    if (i == last) {
      last = butOne;
      butOne = 0;
    } else if (i == butOne) {
      butOne = 0;
    } else {
      return true;  // one of those below butOne
    }
    // A third cell at level, if any, is now the next largest, unknown here.
    topKnown = count <= 1;
    return true;
  }

  // Cell i's value goes from w to v.  False where the column is known to
  // be as it was (most cells: above its minimum before and after).
  bool change(long i, Real32 w, Real32 v) {
    if (w > level && v > level) return false;
    if (w == level && v == level && count > 0) return false;
    remove(i, w);
    insert(i, v);
    return true;
  }

  // Reads the column afresh: cell column + i of every active i < j, the
  // first `below` entries of the active cases.
  void read(const Real32* columnCells, const std::int32_t* active, long below) {
    clear();
    for (long q = 0; q < below; ++q) insert(active[q], columnCells[active[q]]);
  }

  // read() for the column of a case j whose cells below are all active
  // (cells 1 .. below of columnCells, side by side), as at the first step:
  // the same minimum, count and two largest, found several cells at a time.
  // A pass finds the smallest value and in each lane the last cell at its
  // own smallest; a second counts the cells at the smallest.  Of two zeros
  // of opposite sign either may stand as the level: no comparison tells
  // them apart, and the level of a merge is read from its cell.
  void readRun(const Real32* columnCells, long below);

  // read() for the column of case j from all of its cells 1 .. j - 1 (below
  // is j - 1), side by side, each with left[i] OR'ed into it: the cells of
  // the cases that have left are NaNs, which compare with nothing, so that
  // what is read is what the active cells alone give.  Where most of the
  // cells below are active this costs less than read()'s visits.
  void readMarked(const Real32* columnCells, const std::uint32_t* left, long below);

  // readRun() (marked: readMarked()) `lanes` cells at a time; every width
  // gives the same minimum, count and two largest.
  template <int lanes, bool marked>
  [[gnu::always_inline]] inline void readLanes(const Real32* columnCells, const std::uint32_t* left,
                                               long below) {
    using Lanes = typename LaneTypes<lanes>::Cells;
    using LaneCases = typename LaneTypes<lanes>::Cases;
    auto cellAt = [&](long i) __attribute__((always_inline)) {
      if constexpr (!marked) return columnCells[i];
      return std::bit_cast<Real32>(std::bit_cast<std::uint32_t>(columnCells[i]) | left[i]);
    };
    // Into v, not returned: a vector returned by value is passed in a way of
    // its own where the processor has no vector registers (i386 without
    // SSE), which the compiler warns of.
    auto loadLanes = [&](long i, Lanes& v) __attribute__((always_inline)) {
      std::memcpy(&v, columnCells + i, sizeof v);
      if constexpr (marked) {
        LaneCases bits, leftBits;
        std::memcpy(&bits, &v, sizeof bits);
        std::memcpy(&leftBits, left + i, sizeof leftBits);
        bits |= leftBits;
        std::memcpy(&v, &bits, sizeof v);
      }
    };
    if (below < 2 * lanes) {
      clear();
      for (long i = 1; i <= below; ++i) insert(i, cellAt(i));
      return;
    }
    constexpr Real32 INF = std::numeric_limits<Real32>::infinity();
    Lanes smallest;
    LaneCases lastAt = {};
    LaneCases at;
    for (int lane = 0; lane < lanes; ++lane) smallest[lane] = INF, at[lane] = lane + 1;
    long i = 1;
    for (; i + lanes - 1 <= below; i += lanes, at += lanes) {
      Lanes v;
      loadLanes(i, v);
      // A NaN lane compares with nothing and changes nothing.
      lastAt = v <= smallest ? at : lastAt;
      smallest = v < smallest ? v : smallest;
    }
    clear();
    for (int lane = 0; lane < lanes; ++lane) {
      if (lastAt[lane] == 0) continue;  // nothing but NaNs
      const Real32 v = smallest[lane];
      if (v < level) {
        level = v;
        last = lastAt[lane];
      } else if (v == level && lastAt[lane] > last) {
        last = lastAt[lane];
      }
    }
    for (; i <= below; ++i) {
      const Real32 v = cellAt(i);
      if (!(v <= level)) continue;
      if (v < level) level = v;
      last = static_cast<std::int32_t>(i);
    }
    if (last == 0) return;  // no cell compares: count 0 at infinity
    LaneCases equal = {};
    Lanes atLevel;
    for (int lane = 0; lane < lanes; ++lane) atLevel[lane] = level;
    long k = 1;
    for (; k + lanes - 1 <= below; k += lanes) {
      Lanes v;
      loadLanes(k, v);
      equal -= v == atLevel;  // a true lane is -1
    }
    long cellsAtLevel = 0;
    for (int lane = 0; lane < lanes; ++lane) cellsAtLevel += equal[lane];
    for (; k <= below; ++k) cellsAtLevel += cellAt(k) == level;
    count = static_cast<std::int32_t>(cellsAtLevel);
    if (count > 1) {
      long b = last - 1;
      while (!(cellAt(b) == level)) --b;
      butOne = static_cast<std::int32_t>(b);
    }
  }

  // The minimum of the cells read into this one and then of those read
  // into later, every one of them in a larger row: what reading them all
  // in order gives.  Both read afresh, so both know their two largest.
  void join(const ColumnMinimum& later) {
    if (later.count == 0) return;
    if (count == 0 || later.level < level) {
      *this = later;
    } else if (later.level == level) {
      count += later.count;
      butOne = later.butOne != 0 ? later.butOne : last;
      last = later.last;
    }
  }
};

#if defined(__x86_64__)
// A column's reading eight cells at a time, where the processor has AVX2.
template <bool marked>
__attribute__((target("avx2"))) void readWide(ColumnMinimum& c, const Real32* columnCells,
                                              const std::uint32_t* left, long below) {
  c.readLanes<WIDE_LANES, marked>(columnCells, left, below);
}
#endif

template <bool marked>
void readBy(ColumnMinimum& c, const Real32* columnCells, const std::uint32_t* left, long below) {
#if defined(__x86_64__)
  if (processorHasAvx2()) return readWide<marked>(c, columnCells, left, below);
#endif
  c.readLanes<LANES, marked>(columnCells, left, below);
}

inline void ColumnMinimum::readRun(const Real32* columnCells, long below) {
  readBy<false>(*this, columnCells, nullptr, below);
}

inline void ColumnMinimum::readMarked(const Real32* columnCells, const std::uint32_t* left,
                                      long below) {
  readBy<true>(*this, columnCells, left, below);
}

// The merge of a step and the pair it was decided against.  Pairs compare
// as the search visits them: by their smaller case first.
struct Merge {
  bool found = false;
  Real32 level = 0;
  std::int32_t low = 0, high = 0;
  std::int32_t tiedLow = 0, tiedHigh = 0;  // tiedLow 0: no other pair at the level

  static bool later(long i1, long j1, long i2, long j2) { return i1 > i2 || (i1 == i2 && j1 > j2); }
  bool tieSharesCase() const {
    return tiedLow != 0 &&
           (tiedLow == low || tiedLow == high || tiedHigh == low || tiedHigh == high);
  }
  void keepTied(std::int32_t i, std::int32_t j) {
    if (i != 0 && later(i, j, tiedLow, tiedHigh)) tiedLow = i, tiedHigh = j;
  }

  // The pairs of column j at its minimum.
  static Merge ofColumn(const ColumnMinimum& c, long j) {
    if (c.count == 0) return {};
    const auto high = static_cast<std::int32_t>(j);
    return {true, c.level, c.last, high, c.butOne, c.butOne != 0 ? high : 0};
  }

  // The merge of the pairs of both: the smaller level, and of the pairs at
  // it the last two.  Pairs held by neither are not compared.  The same
  // whichever of the two comes first.
  void join(const Merge& other) {
    if (!other.found) return;
    if (!found || other.level < level) {
      *this = other;
    } else if (other.level == level) {
      // Each one's tied pair comes before its merged one: the last but one
      // of all is the other's tied pair or the one merged that comes second.
      if (later(other.low, other.high, low, high)) {
        const std::int32_t oldLow = low, oldHigh = high;
        low = other.low, high = other.high;
        tiedLow = other.tiedLow, tiedHigh = other.tiedHigh;
        keepTied(oldLow, oldHigh);
      } else {
        keepTied(other.low, other.high);
        keepTied(other.tiedLow, other.tiedHigh);
      }
    }
  }

  // The same pairs at the same level, its bits included (a level of 0 may
  // be either zero).
  bool sameAs(const Merge& other) const {
    return found == other.found &&
           std::bit_cast<std::uint32_t>(level) == std::bit_cast<std::uint32_t>(other.level) &&
           low == other.low && high == other.high && tiedLow == other.tiedLow &&
           tiedHigh == other.tiedHigh;
  }
};

// The next step's merge from the columns' minima: a tree over the cases,
// leaf j the pairs at column j's minimum (none for a case that has left),
// every node the join of its two children, so that the root is the join of
// every column (a join is the same in any order).  A step moves the
// minimum of a few columns only: their leaves, and the nodes above them,
// are joined again, where a search would join every column.
class ColumnTree {
 public:
  // A tree of no case (the few-cases way's) holds nothing.
  explicit ColumnTree(long n)
      : leaves_(std::bit_ceil(static_cast<std::size_t>(n) + 1)), nodes_(n > 0 ? 2 * leaves_ : 0) {}

  // Leaf j, with the nodes above it left for build().
  void put(long j, const Merge& m) { nodes_[leaves_ + static_cast<std::size_t>(j)] = m; }
  void build() {
    for (std::size_t i = leaves_ - 1; i >= 1; --i) nodes_[i] = joined(i);
  }
  // Leaf j, and the nodes above it as far as one comes out as it was.
  void set(long j, const Merge& m) {
    std::size_t i = leaves_ + static_cast<std::size_t>(j);
    nodes_[i] = m;
    for (i /= 2; i >= 1; i /= 2) {
      const Merge up = joined(i);
      if (up.sameAs(nodes_[i])) return;
      nodes_[i] = up;
    }
  }
  const Merge& best() const { return nodes_[1]; }

 private:
  Merge joined(std::size_t i) const {
    Merge m = nodes_[2 * i];
    m.join(nodes_[2 * i + 1]);
    return m;
  }
  std::size_t leaves_;
  std::vector<Merge> nodes_;
};

// The Lance-Williams update of one cell: d1 is the cell's old value (the
// distance from k to the absorbing cluster I), d2 the distance from k to the
// absorbed cluster J, dmin the level of the merge; the sizes are those from
// before the merge.  Every intermediate is Extended, every store rounds once.
//
// The level, the sizes, ALPHA and the centroid's x are stored values, which
// each formula takes in as Extended operands.  Where Extended is the x87
// format they are kept as the Real32s they are: an 80-bit load from memory
// costs several times a 32-bit one, and the x87 registers are too few to
// keep them in across a pass (a whole Ward run of 2,000 cases took 12 %
// less time so).  Where Extended is computed in software they are kept as
// Extended values, which a conversion at every cell would cost more.
using TermValue = std::conditional_t<GROVAN_SOFT_EXTENDED, Extended, Real32>;

struct MergeTerms {
  TermValue dmin, nI, nJ, alpha;
  // The centroid formula's x and its term ((nI x nJ) x x) x dmin, the same
  // for every cell of a step and so worked out once per step, in the same
  // operations; x is stored, the term is an Extended intermediate.
  TermValue centroidFactor;
  Extended centroidLevelTerm;
  MeanWeights weights;  // nI and nJ for the size-weighted mean's double step
  WardWeights ward;     // nI, nJ and dmin for Ward's double step
};

// The formulas that can raise a fault each stand in a function of their
// own, so that each one's fault has an address of its own.
Real32 sizeWeightedMean(Extended d1, Extended d2, const MergeTerms& m) {
  const Extended nI = m.nI, nJ = m.nJ;
  return store((nI * d1 + nJ * d2) / (nI + nJ));
}

Real32 medianUpdate(Extended d1, Extended d2, const MergeTerms& m) {
  const Extended dmin = m.dmin;
  return store((d1 + d2) * 0.5 - 0.25 * dmin);
}

Real32 centroidUpdate(Extended d1, Extended d2, const MergeTerms& m) {
  const Extended x = m.centroidFactor, nI = m.nI, nJ = m.nJ;
  return store(x * (nI * d1 + (nJ * d2 - m.centroidLevelTerm)));
}

Real32 wardSum(Extended d1, Extended d2, Extended nK, const MergeTerms& m) {
  const Extended nI = m.nI, nJ = m.nJ, dmin = m.dmin;
  return store((nI + nK) * d1 + ((nJ + nK) * d2 - nK * dmin));
}

// The cell keeps the sum before it is divided; the sum in double precision
// where that is proven the same (ward_step.h).
[[gnu::always_inline]] inline Real32 wardUpdate(Real32& cell, Real32 d2, Real32 nK,
                                                const MergeTerms& m) {
  Real32 sum;
  if (!wardSumStep(cell, d2, nK, m.ward, sum)) [[unlikely]]
    sum = wardSum(cell, d2, nK, m);
  cell = sum;
  // The quotient of two Real32s rounded to an Extended and then to a
  // Real32 is the quotient rounded once (an Extended carries more than
  // twice the digits of a Real32 plus two), which the Real32 division
  // gives.  The divisor is a whole number of cases, exact in a Real32, and
  // at least 3, so the quotient of a stored value cannot overflow.  The
  // sizes' sum is exact in double precision as in Extended.
  const auto divisor = static_cast<Real32>((double{nK} + m.ward.nI) + m.ward.nJ);
  return roundedToReal32(cell / divisor);
}

// The dmin term is subtracted with the factor 1 - 2 ALPHA.
Real32 flexibleUpdate(Extended d1, Extended d2, const MergeTerms& m) {
  const Extended alpha = m.alpha, dmin = m.dmin;
  return store((d1 + d2) * alpha - (1.0 - 2.0 * alpha) * dmin);
}

// The size-weighted mean in double precision where that is proven the
// same (mean_step.h): the Extended division costs about a third of the
// merge's time at 2,000 cases.
[[gnu::always_inline]] inline Real32 sizeWeightedMeanStep(Real32 d1, Real32 d2,
                                                          const MergeTerms& m) {
  Real32 mean;
  if (weightedMeanStep(d1, d2, m.weights, mean)) [[likely]]
    return roundedToReal32(mean);
  return sizeWeightedMean(d1, d2, m);
}

// Inlined into each pass: with the mean's double step and its fall-back
// the compiler left it out of line, a call at every cell (the whole run of
// method 4 at 2,000 cases took 10 % longer so).
template <long formula>
[[gnu::always_inline]] inline Real32 updatedValue(Real32& cell, Real32 storedD2, Real32 nK,
                                                  const MergeTerms& m) {
  const Extended d1 = cell, d2 = storedD2;
  if constexpr (formula == 1) return storedD2 < cell ? storedD2 : cell;
  if constexpr (formula == 2) return storedD2 > cell ? storedD2 : cell;
  if constexpr (formula == 3) return storedHalfSum(cell, storedD2);  // (d1 + d2) * 0.5
  if constexpr (formula == 4) return sizeWeightedMeanStep(cell, storedD2, m);
  if constexpr (formula == 5) return medianUpdate(d1, d2, m);
  if constexpr (formula == 6) return centroidUpdate(d1, d2, m);
  if constexpr (formula == 7) return wardUpdate(cell, storedD2, nK, m);
  if constexpr (formula == 8) return flexibleUpdate(d1, d2, m);
}

// Calls work(std::integral_constant<long, formula>{}) for the method's
// formula, 1 to 8, so that each formula has a loop of its own.
template <typename Work>
void byFormula(long formula, Work&& work) {
  switch (formula) {
    case 1:
      return work(std::integral_constant<long, 1>{});
    case 2:
      return work(std::integral_constant<long, 2>{});
    case 3:
      return work(std::integral_constant<long, 3>{});
    case 4:
      return work(std::integral_constant<long, 4>{});
    case 5:
      return work(std::integral_constant<long, 5>{});
    case 6:
      return work(std::integral_constant<long, 6>{});
    case 7:
      return work(std::integral_constant<long, 7>{});
    default:
      return work(std::integral_constant<long, 8>{});
  }
}

// One step's pass: the merge of (low, high).  high has already left the
// active cases; low is at lowPosition among them.
struct Step {
  Real32* cells;
  const std::int32_t* cases;
  const long* columns;
  long count;
  ColumnMinimum* minima;
  const std::uint32_t* left;  // ActiveCases::left()
  const Real32* sizes;
  long low, high, lowPosition;
  MergeTerms terms;
  bool keepsLargest;  // whether the slices' largest magnitudes are asked for
};

// What a slice of a step's pass leaves: the minimum of its cells of column
// low, how many columns' minima it moved (their cases are in its part of
// the list of moved columns) and the largest magnitude among the cells it
// wrote.
struct SliceResult {
  ColumnMinimum lowPart;
  long moved;
  Real32 largest;
};

// The formulas whose cells are worked out four at a time (step_lanes.h).
template <long formula>
constexpr bool BY_LANES = STEP_LANES_TAKEN && (formula == 3 || formula == 4 || formula == 7);

// The new values of a block's cells, the proven lanes at once.
template <long formula>
[[gnu::always_inline]] inline void laneSteps(StepBlock& b, const MergeTerms& m) {
  if constexpr (formula == 3) halfSumLanes(b);
  if constexpr (formula == 4) meanLanes(b, m.weights);
  if constexpr (formula == 7) wardLanes(b, m.ward);
}

// The active cases at positions begin .. end - 1, low's own excepted, in
// ascending order: the cell of each with low is updated and the columns
// are kept true.  The cases of the columns whose minimum may have moved
// go to moved[0], moved[1] and on, at most one a position.
//
// Where the formula takes lanes, four cases at a time: their cells are
// read and worked out together, and where every lane is proven and
// leaves its column as it was (as most do: the cell above the column's
// minimum before and after, and so is the cell that leaves), the four
// cells are written and that is all; otherwise each lane in turn takes
// the one-cell way from there, a lane that is not proven the one-cell
// formula in its turn.
template <long formula>
[[gnu::always_inline]] inline void mergeSlice(const Step& s, long begin, long end,
                                              std::int32_t* moved, SliceResult& out) {
  Real32* const cells = s.cells;
  const std::int32_t* const cases = s.cases;
  const long* const columns = s.columns;
  ColumnMinimum* const minima = s.minima;
  const Real32* const sizes = s.sizes;
  const long low = s.low, high = s.high;
  const long columnLow = column(low), columnHigh = column(high);
  ColumnMinimum lowPart;
  lowPart.clear();
  long movedCount = 0;
  const bool keepsLargest = s.keepsLargest;
  Real32 largest = 0;
  // Lane `lane`'s new value for a cell that was d1.
  auto laneValue = [&](const StepBlock& b, int lane, Real32 d1) __attribute__((always_inline)) {
    if (b.proven[lane] != 0) [[likely]]
      return b.value[lane];
    Real32 cell = d1;  // Ward's formula leaves its sum here
    return updatedValue<formula>(cell, b.d2[lane], b.nK[lane], s.terms);
  };
  // A block's four values, every one proven, to the cells given.
  auto writeBlock = [&](const StepBlock& b, long cell0, long cell1, long cell2, long cell3)
      __attribute__((always_inline)) {
    cells[cell0] = b.value[0];
    cells[cell1] = b.value[1];
    cells[cell2] = b.value[2];
    cells[cell3] = b.value[3];
    if (keepsLargest) largest = std::max(largest, largestLane(b.value));
  };
  // Cell (k, low) of column low; column k keeps every cell.
  auto below = [&](long k, Real32 value) __attribute__((always_inline)) {
    cells[columnLow + k] = value;
    if (keepsLargest) largest = std::max(largest, std::fabs(value));
    lowPart.insert(k, value);
  };
  long p = begin;
  const long stop = std::min(end, s.lowPosition);
  if constexpr (BY_LANES<formula>) {
    for (; p + STEP_LANES <= stop; p += STEP_LANES) {
      const long k0 = cases[p], k1 = cases[p + 1], k2 = cases[p + 2], k3 = cases[p + 3];
      StepBlock b;
      b.d1 = LaneReal32s{cells[columnLow + k0], cells[columnLow + k1], cells[columnLow + k2],
                         cells[columnLow + k3]};
      b.d2 = LaneReal32s{cells[columnHigh + k0], cells[columnHigh + k1], cells[columnHigh + k2],
                         cells[columnHigh + k3]};
      b.nK = LaneReal32s{sizes[k0], sizes[k1], sizes[k2], sizes[k3]};
      laneSteps<formula>(b, s.terms);
      // Where no lane comes to column low's minimum, no insert changes it.
      LaneInt32s proven;
      provenLanes(b, proven);
      if (allLanes(proven) && !anyLane(b.value <= lowPart.level)) [[likely]] {
        writeBlock(b, columnLow + k0, columnLow + k1, columnLow + k2, columnLow + k3);
        continue;
      }
      for (int lane = 0; lane < STEP_LANES; ++lane)
        below(cases[p + lane], laneValue(b, lane, b.d1[lane]));
    }
  }
  for (; p < stop; ++p) {
    const long k = cases[p];
    Real32 cell = cells[columnLow + k];
    below(k, updatedValue<formula>(cell, cells[columnHigh + k], sizes[k], s.terms));
  }
  if (p == s.lowPosition) ++p;
  // Cell (low, k) of column k changes from d1 to value; beyond high,
  // (high, k), whose value is d2, leaves it.
  auto above = [&](long q, long k, Real32 d1, Real32 d2, Real32 value)
      __attribute__((always_inline)) {
    const long columnK = columns[q];
    ColumnMinimum& c = minima[k];
    const bool left = k > high && c.remove(high, d2);
    cells[columnK + low] = value;
    if (keepsLargest) largest = std::max(largest, std::fabs(value));
    // A column left as it was is as true as before, and needs no reading.
    if (c.change(low, d1, value) || left) [[unlikely]] {
      if (c.needsReading()) {
        // q of the k - 1 cells are active.
        if (q * MARKED_READING_SHARE >= k) {
          c.readMarked(cells + columnK, s.left, k - 1);
        } else {
          c.read(cells + columnK, cases, q);
        }
      }
      moved[movedCount++] = static_cast<std::int32_t>(k);
    }
  };
  // These cells lie a column apart, each on a line of its own: the ones
  // 64 cases ahead are fetched early, which at 10,000 cases hides about
  // a third more of the wait for memory than 16 did.
  constexpr long AHEAD = 64;
  auto fetch = [&](long ahead) __attribute__((always_inline)) {
    __builtin_prefetch(cells + ahead + low, 1);
    __builtin_prefetch(cells + ahead + high);
  };
  auto fetchAhead = [&](long q) __attribute__((always_inline)) {
    if (q + AHEAD < end) [[likely]]
      fetch(columns[q + AHEAD]);
  };
  auto highCell = [&](long q, long k) __attribute__((always_inline)) {
    return k < high ? cells[columnHigh + k] : cells[columns[q] + high];
  };
  if constexpr (BY_LANES<formula>) {
    for (; p + STEP_LANES <= end; p += STEP_LANES) {
      if (p + STEP_LANES + AHEAD <= end) [[likely]] {
        for (int lane = 0; lane < STEP_LANES; ++lane) fetch(columns[p + lane + AHEAD]);
      } else {
        for (int lane = 0; lane < STEP_LANES; ++lane) fetchAhead(p + lane);
      }
      const long k0 = cases[p], k1 = cases[p + 1], k2 = cases[p + 2], k3 = cases[p + 3];
      const long c0 = columns[p], c1 = columns[p + 1], c2 = columns[p + 2], c3 = columns[p + 3];
      StepBlock b;
      b.d1 = LaneReal32s{cells[c0 + low], cells[c1 + low], cells[c2 + low], cells[c3 + low]};
      b.d2 = LaneReal32s{highCell(p, k0), highCell(p + 1, k1), highCell(p + 2, k2),
                         highCell(p + 3, k3)};
      b.nK = LaneReal32s{sizes[k0], sizes[k1], sizes[k2], sizes[k3]};
      const LaneReal32s level{minima[k0].level, minima[k1].level, minima[k2].level,
                              minima[k3].level};
      laneSteps<formula>(b, s.terms);
      const LaneInt32s beforeHigh =
          LaneInt32s{static_cast<std::int32_t>(k0), static_cast<std::int32_t>(k1),
                     static_cast<std::int32_t>(k2),
                     static_cast<std::int32_t>(k3)} < static_cast<std::int32_t>(high);
      LaneInt32s proven;
      provenLanes(b, proven);
      const LaneInt32s asItWas =
          proven & (b.d1 > level) & (b.value > level) & (beforeHigh | (b.d2 > level));
      if (allLanes(asItWas)) [[likely]] {
        writeBlock(b, c0 + low, c1 + low, c2 + low, c3 + low);
        continue;
      }
      for (int lane = 0; lane < STEP_LANES; ++lane) {
        const long q = p + lane;
        above(q, cases[q], b.d1[lane], b.d2[lane], laneValue(b, lane, b.d1[lane]));
      }
    }
  }
  for (; p < end; ++p) {
    fetchAhead(p);
    const long k = cases[p];
    const Real32 d1 = cells[columns[p] + low], d2 = highCell(p, k);
    Real32 cell = d1;
    above(p, k, d1, d2, updatedValue<formula>(cell, d2, sizes[k], s.terms));
  }
  out = {lowPart, movedCount, largest};
}

// Each formula's pass as a function of its own, and again compiled for
// AVX2, whose three-operand instructions the pass takes where the
// processor has them (the same operations, no fused ones: one core, 2,000
// cases, Ward's whole run took 3 % less time so).
template <long formula>
void mergeSliceNarrow(const Step& s, long begin, long end, std::int32_t* moved, SliceResult& out) {
  mergeSlice<formula>(s, begin, end, moved, out);
}
#if defined(__x86_64__)
template <long formula>
__attribute__((target("avx2"))) void mergeSliceWide(const Step& s, long begin, long end,
                                                    std::int32_t* moved, SliceResult& out) {
  mergeSlice<formula>(s, begin, end, moved, out);
}
#endif

void mergeSliceBy(long formula, const Step& s, long begin, long end, std::int32_t* moved,
                  SliceResult& out) {
#if defined(__x86_64__)
  if (processorHasAvx2())
    return byFormula(formula, [&](auto f) { mergeSliceWide<f.value>(s, begin, end, moved, out); });
#endif
  byFormula(formula, [&](auto f) { mergeSliceNarrow<f.value>(s, begin, end, moved, out); });
}

// Where slice c of `slices` begins: the same share of the active cases at
// every step.
long sliceStart(const Step& s, long slices, long c) { return s.count * c / slices; }

// Whether no update of the step can raise a fault: the cells being finite
// and at most `largest` in magnitude, every formula's value stays well
// below the overflow limit of store().  Averages and the two that only
// compare never pass their largest operand; the others may by the factor
// below (Ward's stored numerator by the sizes, at most 3N), with room for
// the roundings of the intermediates.
bool cannotFault(long formula, Real32 largest, const MergeTerms& t, long caseCount) {
  const Extended m = largest;
  Extended bound = m;
  switch (formula) {
    case 5:
    case 6:
      bound = 1.5 * m;
      break;
    case 7:
      bound = Extended{3.0} * caseCount * m;
      break;
    case 8:
      bound = (2.0 * magnitude(Extended{t.alpha}) + magnitude(1.0 - 2.0 * Extended{t.alpha})) * m;
      break;
    default:
      return true;
  }
  return bound * 1.001 < STORE_OVERFLOW_LIMIT;
}

// The slices of a step's pass, where a team shares them out.
class Slicing {
 public:
  // A team of `members` threads (1: none) for the steps of n cases;
  // `forced` cuts even the smallest step in slices, for the tests of the
  // joins.
  Slicing(int members, bool forced, long n)
      : own_(forced && members > 1 ? std::make_unique<WorkerTeam>(members) : nullptr),
        team_(own_          ? own_.get()
              : members > 1 ? &sharedTeam()
                            : nullptr),
        members_(members),
        forced_(forced),
        moved_(static_cast<std::size_t>(n)) {
    if (team_)
      results_.resize(
          static_cast<std::size_t>(std::min(members * SLICES_PER_MEMBER, WorkerTeam::MAX_CHUNKS)));
  }

  // The number of slices a step of this much work is cut in: all of them
  // or one, so that each slice covers about the same cases from one step
  // to the next and its member finds their columns in its cache.
  long slicesFor(long work) const {
    if (!team_) return 1;
    const auto most = static_cast<long>(results_.size());
    return forced_ || work >= most * SLICE_WORK ? most : 1;
  }

  // Whether a step may be cut in slices: only then does the pass keep the
  // bound on the cells' magnitude that tells whether it may be.
  bool sharesSteps() const { return team_ != nullptr; }

  // The step's pass, its slices joined in order: column low's minimum is
  // kept, and the leaves of the columns whose minimum moved are set again.
  void pass(long formula, const Step& s, long caseCount, Real32& largest, ColumnTree& tree) {
    long slices = slicesFor(s.lowPosition + SCATTERED_WORK * (s.count - s.lowPosition - 1));
    if (slices > 1 && !(finite_ && cannotFault(formula, largest, s.terms, caseCount))) slices = 1;
    SliceResult one;
    SliceResult* const results = slices > 1 ? results_.data() : &one;
    std::int32_t* const moved = moved_.data();
    if (slices == 1) {
      mergeSliceBy(formula, s, 0, s.count, moved, one);
    } else {
      auto job = [&](int c) {
        const long begin = sliceStart(s, slices, c);
        mergeSliceBy(formula, s, begin, sliceStart(s, slices, c + 1), moved + begin, results[c]);
      };
      team_->run(members_, static_cast<int>(slices), job);
    }
    ColumnMinimum lowColumn = results[0].lowPart;
    for (long c = 1; c < slices; ++c) lowColumn.join(results[c].lowPart);
    for (long c = 0; c < slices; ++c) largest = std::max(largest, results[c].largest);
    s.minima[s.low] = lowColumn;
    tree.set(s.low, Merge::ofColumn(lowColumn, s.low));
    for (long c = 0; c < slices; ++c) {
      const std::int32_t* const own = moved + (slices > 1 ? sliceStart(s, slices, c) : 0);
      for (long m = 0; m < results[c].moved; ++m)
        tree.set(own[m], Merge::ofColumn(s.minima[own[m]], own[m]));
    }
  }

  // Every column read from the start, and the tree built from them; also,
  // where the steps are shared out, whether every cell is finite and the
  // largest magnitude among them.  The columns are read in rounds, each cut
  // in the team's slices (where the steps stay on one thread, the shared
  // team's, as many as the reading is worth), with a word to the watcher
  // after each round; the rounds and the slices change nothing.
  void readColumns(Real32* cells, ActiveCases& active, ColumnMinimum* minima, Real32& largest,
                   CheckIns& checkIns, ColumnTree& tree) {
    const long count = active.count();
    const long cellCount = count * (count - 1) / 2;
    WorkerTeam* team = team_;
    int members = members_;
    long slices = 1;
    if (team_) {
      slices = slicesFor(cellCount);
    } else {
      members = membersFor(static_cast<double>(cellCount) * READ_CELL_NANOSECONDS);
      team = members > 1 ? &sharedTeam() : nullptr;
      if (team) slices = std::min(members * SLICES_PER_MEMBER, WorkerTeam::MAX_CHUNKS);
    }
    const long rounds = std::clamp(cellCount / READ_ROUND_CELLS, 1L, READ_ROUNDS_LIMIT);
    const long chunks = slices * rounds;
    std::vector<Real32> most(static_cast<std::size_t>(chunks), 0);
    std::vector<char> finite(static_cast<std::size_t>(chunks), 1);
    // Column p holds p cells: chunk c of the triangle starts where
    // (c / chunks) of them lie before it.
    auto start = [&](long c) {
      return c == chunks ? count
                         : static_cast<long>(
                               static_cast<double>(count) *
                               std::sqrt(static_cast<double>(c) / static_cast<double>(chunks)));
    };
    auto read = [&](long c) {
      Real32 chunkMost = 0;
      bool allFinite = true;
      for (long p = start(c); p < start(c + 1); ++p) {
        const long j = active[p];
        Real32* const columnCells = cells + column(j);
        minima[j].readRun(columnCells, p);  // every case is active
        if (!team_) continue;
        for (long i = 1; i < j; ++i) {
          allFinite &= std::isfinite(columnCells[i]);
          chunkMost = std::max(chunkMost, std::fabs(columnCells[i]));
        }
      }
      most[static_cast<std::size_t>(c)] = chunkMost;
      finite[static_cast<std::size_t>(c)] = allFinite;
    };
    for (long round = 0; round < rounds; ++round) {
      auto job = [&](int c) { read(round * slices + c); };
      if (team) {
        team->run(members, static_cast<int>(slices), job);
      } else {
        job(0);
      }
      checkIns.after(cellCount / rounds, 0);
    }
    for (long p = 0; p < count; ++p)
      tree.put(active[p], Merge::ofColumn(minima[active[p]], active[p]));
    tree.build();
    for (long c = 0; c < chunks; ++c) {
      largest = std::max(largest, most[static_cast<std::size_t>(c)]);
      finite_ = finite_ && finite[static_cast<std::size_t>(c)];
    }
  }

 private:
  std::unique_ptr<WorkerTeam> own_;  // the tests' team of a forced size
  WorkerTeam* team_;
  int members_;
  std::vector<SliceResult> results_;
  bool forced_;
  std::vector<std::int32_t> moved_;  // the moved columns' cases, by position
  bool finite_ = true;
};

// The few-cases way: the active pairs visited in scan order at every step,
// a pair at or below the running minimum taking it over.  A first pair at
// exactly the start level "ties" with no pair, which counts nothing.
Merge scanFrom(const Real32* cells, ActiveCases& active, Real32 startLevel) {
  Real32 best = startLevel;
  std::int32_t low = 0, high = 0, tiedLow = 0, tiedHigh = 0;  // low 0: none found
  const std::int32_t* const cases = active.data();
  const long* const columns = active.columns();
  const long count = active.count();
  for (long a = 0; a + 1 < count; ++a) {
    const std::int32_t i = cases[a];
    const Real32* const row = cells + i;  // row[column(j)] is cell (i, j)
    for (long b = a + 1; b < count; ++b) {
      const Real32 d = row[columns[b]];
      if (!(d <= best)) continue;
      const bool tied = d == best;
      tiedLow = tied ? low : 0;
      tiedHigh = tied ? high : 0;
      low = i, high = cases[b];
      best = d;
    }
  }
  return {low != 0, 0, low, high, tiedLow, tiedHigh};
}

// The scan from SEARCH_START_LEVEL, then from infinity.
Merge scanPairs(const Real32* cells, ActiveCases& active) {
  Merge search = scanFrom(cells, active, SEARCH_START_LEVEL);
  if (!search.found) search = scanFrom(cells, active, std::numeric_limits<Real32>::infinity());
  return search;
}

// The cells of one merge of (low, high) alone, every active k other than
// low in ascending order; high has already left the active cases.
template <long formula>
void updateCells(Real32* cells, ActiveCases& active, const Real32* sizes, long low, long high,
                 const MergeTerms& terms) {
  const std::int32_t* const cases = active.data();
  const long* const columns = active.columns();
  const long columnLow = column(low), columnHigh = column(high);
  for (long p = 0; p < active.count(); ++p) {
    const long k = cases[p];
    if (k == low) continue;
    Real32& cell = k < low ? cells[columnLow + k] : cells[columns[p] + low];
    const Real32 d2 = k < high ? cells[columnHigh + k] : cells[columns[p] + high];
    cell = updatedValue<formula>(cell, d2, sizes[k], terms);
  }
}

void updateCellsBy(long formula, Real32* cells, ActiveCases& active, const Real32* sizes,
                   const Merge& merge, const MergeTerms& terms) {
  byFormula(formula, [&](auto f) {
    updateCells<f.value>(cells, active, sizes, merge.low, merge.high, terms);
  });
}

MergeTerms termsOf(Workspace& ws, long formula, const Merge& merge) {
  MergeTerms terms{};
  terms.dmin = merge.level;
  terms.nI = ws.clusterSize(merge.low);
  terms.nJ = ws.clusterSize(merge.high);
  terms.alpha = ws.ALPHA;
  if (formula == 4)
    terms.weights = MeanWeights(ws.clusterSize(merge.low), ws.clusterSize(merge.high));
  if (formula == 7)
    terms.ward = WardWeights(ws.clusterSize(merge.low), ws.clusterSize(merge.high), merge.level);
  // nI + nJ >= 2, so x cannot fault.
  if (formula == 6) {
    const Extended nI = terms.nI, nJ = terms.nJ;
    terms.centroidFactor = store(1.0 / (nI + nJ));
    terms.centroidLevelTerm = ((nI * nJ) * terms.centroidFactor) * terms.dmin;
  }
  return terms;
}

// When every active pair holds a NaN: the first active pair, at its value.
Merge firstActivePair(ActiveCases& active) {
  Merge merge;
  merge.low = static_cast<std::int32_t>(active[0]);
  merge.high = static_cast<std::int32_t>(active[1]);
  return merge;
}

// The bookkeeping of step `step`, which merges (low, high) at level: IER's
// tie, then the absorbed case's flag, partner, level and step.
void recordMerge(Workspace& ws, long step, long low, long high, Real32 level, bool tieSharesCase) {
  if (tieSharesCase) ws.IER = store(ws.IER + IER_TIE_STEP);
  ws.absorbed(high) = 1;
  ws.mergePartner(high) = static_cast<Real32>(low);
  ws.mergeLevel(high) = level;
  ws.mergeOrder(step) = static_cast<std::int32_t>(high);
}

// The end of a step, after the update of the cells: the merged cluster's
// size and IER's reversal.
void closeStep(Workspace& ws, long low, long high, Real32 level, Real32& previousLevel) {
  ws.clusterSize(low) = store(Extended{ws.clusterSize(low)} + ws.clusterSize(high));
  if (level < previousLevel) ws.IER = store(ws.IER + IER_REVERSAL_STEP);
  previousLevel = level;
}

// Single link along a minimum spanning tree, where it can be sure of the
// steps (see single_link.h), its cells read from the triangle or worked
// out from the data (search TreeFromData or TreeFromBoxes); the way that
// made the steps, or Automatic, with nothing written, where it cannot.
PairSearch mergeAlongTree(Workspace& ws, int teamSize, CheckIns& checkIns, PairSearch search) {
  const long n = ws.CASE_COUNT;
  std::unique_ptr<WorkerTeam> own =
      teamSize > 1 ? std::make_unique<WorkerTeam>(teamSize) : nullptr;  // the tests' team
  std::vector<PlannedStep> steps;
  if (search != PairSearch::SpanningTree) {
    CellsFromData cells(ws);
    // The tests' team, or the shared one as each step is worth.
    const TreeWay way =
        search == PairSearch::TreeFromBoxes ? TreeWay::Boxes : TreeWay::BoxesWhereWorth;
    bool byBoxes = false;
    if (!planBySpanningTreeFromData(cells, n, own.get(), teamSize > 0, way, byBoxes, checkIns,
                                    steps))
      return PairSearch::Automatic;
    search = byBoxes ? PairSearch::TreeFromBoxes : PairSearch::TreeFromData;
  } else {
    WorkerTeam* team =
        own ? own.get()
        : teamSize == 0 && membersFor(static_cast<double>(n) * STEP_CASE_NANOSECONDS) > 1
            ? &sharedTeam()
            : nullptr;
    if (!planBySpanningTree(&ws.dissimilarity(1) - 1, n, team, teamSize > 0, checkIns, steps))
      return PairSearch::Automatic;
  }
  Real32 previousLevel = 0;
  for (long k = 1; k < n; ++k) {
    const PlannedStep& s = steps[static_cast<std::size_t>(k - 1)];
    recordMerge(ws, k, s.low, s.high, s.level, s.tieSharesCase);
    closeStep(ws, s.low, s.high, s.level, previousLevel);
  }
  return search;
}

// A method code outside 1..8 becomes Ward's.  Written as a negated range
// test so that a NaN code is out of range too.
Real32 codeInRange(Real32 methodCode) {
  return methodCode >= FIRST_METHOD && methodCode <= LAST_METHOD ? methodCode : WARD_METHOD;
}

long formulaOf(Real32 methodCode) { return wholeNumber(codeInRange(methodCode)); }

// The way the pairs are found when the caller leaves it open.
PairSearch chosenSearch(long formula, long n) {
  return n <= SCAN_CASES ? PairSearch::Scan
         : formula == 1  ? PairSearch::SpanningTree
                         : PairSearch::ColumnMinima;
}

void startClusters(Workspace& ws) {
  ws.IER = 0;
  for (long i = 1; i <= ws.CASE_COUNT; ++i) {
    ws.absorbed(i) = 0;
    ws.clusterSize(i) = 1;
  }
}

}  // namespace

bool agglomerationNeedsTheTriangle(Workspace& ws) {
  return chosenSearch(formulaOf(ws.methodCode), ws.CASE_COUNT) != PairSearch::SpanningTree ||
         !cellsFromDataUsable(ws);
}

void agglomerate(Workspace& ws, WorkWatch* watch) {
  agglomerateBy(ws, PairSearch::Automatic, 0, watch);
}

void agglomerateFromData(Workspace& ws, WorkWatch* watch) {
  agglomerateBy(ws, PairSearch::TreeFromData, 0, watch);
}

PairSearch agglomerateBy(Workspace& ws, PairSearch search, int teamSize, WorkWatch* watch) {
  // The triangle is computed with the method code as given, before it is
  // put in range below (an out-of-range code is rooted as any but Ward's).
  const bool fromData = search == PairSearch::TreeFromData || search == PairSearch::TreeFromBoxes;
  if (fromData && agglomerationNeedsTheTriangle(ws)) {
    computeDissimilarities(ws, watch);
    search = PairSearch::Automatic;
  }
  ws.methodCode = codeInRange(ws.methodCode);
  const long formula = wholeNumber(ws.methodCode);
  startClusters(ws);
  const long n = ws.CASE_COUNT;
  if (n < 2) return search;  // nothing to merge
  if (search == PairSearch::Automatic) search = chosenSearch(formula, n);
  CheckIns checkIns(watch, n - 1);
  if (search == PairSearch::TreeFromData || search == PairSearch::TreeFromBoxes) {
    const PairSearch made = mergeAlongTree(ws, teamSize, checkIns, search);
    if (made != PairSearch::Automatic) return made;
    // Where the tree gives up on the data, it would on the triangle too.
    computeDissimilarities(ws, watch);
    search = PairSearch::ColumnMinima;
  }
  if (search == PairSearch::SpanningTree) {
    if (formula == 1 && mergeAlongTree(ws, teamSize, checkIns, search) == search) return search;
    search = PairSearch::ColumnMinima;
  }
  const bool byColumns = search == PairSearch::ColumnMinima;
  // Cell k of the triangle is cells[k]; case k's size is sizes[k].
  Real32* const cells = &ws.dissimilarity(1) - 1;
  const Real32* const sizes = &ws.clusterSize(1) - 1;
  ActiveCases active(n);
  CaseArray<ColumnMinimum> minima(byColumns ? static_cast<std::size_t>(n + 1) : 0);
  const int members = !byColumns       ? 1
                      : teamSize > 0   ? teamSize
                      : n < TEAM_CASES ? 1
                                       : membersFor(static_cast<double>(n) * STEP_CASE_NANOSECONDS);
  Slicing slicing(members, teamSize > 0, byColumns ? n : 0);
  ColumnTree tree(byColumns ? n : 0);
  Real32 largest = 0;  // no cell is larger in magnitude, active or not
  if (byColumns) slicing.readColumns(cells, active, minima.data(), largest, checkIns, tree);
  Real32 previousLevel = 0;
  for (long stepCount = 1; stepCount < n; ++stepCount) {
    Merge merge = byColumns ? tree.best() : scanPairs(cells, active);
    if (!merge.found) merge = firstActivePair(active);
    // The level is the merged cell itself: a column's level may be the 0
    // of another sign from another of its cells.
    merge.level = cells[triangleIndex(merge.low, merge.high)];
    recordMerge(ws, stepCount, merge.low, merge.high, merge.level, merge.tieSharesCase());
    const std::int32_t* const cases = active.data();
    active.remove(std::lower_bound(cases, cases + active.count(), merge.high) - cases);
    const MergeTerms terms = termsOf(ws, formula, merge);
    if (byColumns) {
      tree.set(merge.high, Merge{});  // its column leaves the search
      const long lowPosition = std::lower_bound(cases, cases + active.count(), merge.low) - cases;
      const Step step{
          cells, cases,     active.columns(), active.count(), minima.data(), active.left(),
          sizes, merge.low, merge.high,       lowPosition,    terms,         slicing.sharesSteps()};
      slicing.pass(formula, step, n, largest, tree);
    } else {
      updateCellsBy(formula, cells, active, sizes, merge, terms);
    }
    closeStep(ws, merge.low, merge.high, merge.level, previousLevel);
    checkIns.after(byColumns ? active.count() : active.count() * active.count() / 2, stepCount);
  }
  return search;
}

}  // namespace grovan
