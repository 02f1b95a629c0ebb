// Single link by a minimum spanning tree.
//
// Why the tree gives the step search's steps.  With single link every
// update keeps the smaller of two cells, so the cell of two clusters is the
// smallest cell between their cases, as long as no cell is a NaN (which
// the smaller-of-two keeps or drops by its place) or a negative zero
// (equal to +0 but not the same bits).  A step merges the two clusters of
// the smallest such value m, so the steps run through the levels in
// ascending order, and when the search reaches level m every cell below m
// lies within a cluster: the clusters are the parts that the cells below
// m join, which the tree's edges below m join just the same.
//
// At level m the pairs of clusters at m are those joined by a cell of
// value m (the edges of m).  The search merges the last such pair in its
// order, pairs compared by their smaller case first, and it was decided
// between tied pairs when another pair is at m: the last but one.  That
// goes on, pair after pair, until no two clusters are joined by an edge of
// m; the tree has one edge of m for each of those merges.  Take the tree's
// edges of m as links between the clusters below m, and their groups (the
// clusters they link together):
//   - a group of two clusters (one edge of m): every edge of m that meets
//     one of them joins the same two, since another would link a third
//     cluster to them at m and the tree would have a second edge there;
//   - a group of three or more: the edges of m within it are found by
//     reading the cells between its clusters (only whether a pair of
//     clusters has one).  No edge of m joins two groups, for the same
//     reason as above.
// With every pair of clusters at m in hand, the merges at m are played out
// as the search makes them: the last pair is merged, its larger case's
// pairs become the smaller's, and so on; the tied pair of each merge is the
// last but one at that moment.  A single edge of m, the common case, needs
// none of that.
//
// None of it depends on which minimum spanning tree is taken: in every one
// the edges below m join the same clusters, and its edges of m link them
// into the same groups (the parts that the cells of m join), so the pairs
// at m are the same.  On data of a few variables the tree may come from
// the boxes of box_tree.h instead of Prim's.
//
// Prim's tree: the cases outside the tree, in ascending order, each
// with its smallest cell to the tree so far; each step takes the nearest
// (the first at the smallest value) into the tree and reads the cells of
// the new one with every case still outside: one read of every cell in
// all.  The cells (k, u) of k < u lie side by side in u's column; those of
// k > u a column apart, and are fetched ahead.  On a large data set each
// step's reading is shared out in slices among a team, and the slices'
// nearest are joined in order, so that the tree is the same for any
// number of threads.
//
// The tree's cells may also be worked out from the data as it needs them
// (CellsFromData), the triangle never written: each step works out the
// cells of its new case with the cases outside, side by side in the list's
// copy of their values, and takes them in four at a time.  Every pair is
// worked out once, as the triangle's would be, give or take the places of
// cases already in the tree, which wait for the list's next compaction.
// So single link on a large data set needs no triangle, and its steps cost
// what the triangle's own cells would.
//
// Where the tree's levels repeat too often (a data set of few distinct
// values), the groups' reading would cost more than the column minima
// save: the tree gives up early, and so does the plan of the merges when
// its reading passes a share of the triangle.
#include "cluster/single_link.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "cluster/box_tree.h"
#include "cluster/dissimilarity.h"
#include "cluster/wide_lanes.h"
#include "cluster/worker_team.h"

namespace grovan {

namespace {

// The start of the column of case j: the pair (i, j), i < j, is at cell
// column(j) + i.
constexpr long column(long j) { return triangleIndex(0, j); }

// The tree gives up once more of its edges than this repeat a level
// already in it: a data set of few distinct values, which the column
// minima do faster.  Random data of 32,767 cases repeat a few dozen.
long repeatsLimit(long n) { return 64 + n / 64; }

// The plan gives up once its reading of the groups' cells and its playing
// out of their merges pass this share of the triangle, and GROUP_WORK_FLOOR
// cells more (a few cases cost nothing either way).
constexpr long GROUP_WORK_SHARE = 8;
constexpr long GROUP_WORK_FLOOR = 1L << 16;

// From this many cases outside the tree on, a step's reading is shared
// out among a team, in slices of at least SLICE_CASES cases, at most
// MAX_SLICES of them.
constexpr long TEAM_STEP_CASES = 4096;
constexpr long SLICE_CASES = 1024;
constexpr int MAX_SLICES = 16;

// The cases fetched this many ahead where their cells lie a column apart.
constexpr long AHEAD = 128;

// From the data, a step's cells are worked out CHUNK_CELLS at a time, and
// then taken in.  A case taken into the tree keeps its place in the list,
// its nearest a NaN (no cell is below it, and it is below no level), until
// more than one in DEAD_SHARE of the places are such: then the list is
// compacted.  The cells of those places are worked out for nothing, but
// moving the list up at every step would cost more (its values, a
// variable's row at a time, besides the cases, nearest and from).
constexpr long CHUNK_CELLS = 256;
constexpr long DEAD_SHARE = 8;

// The nearest case outside the tree: its position and its level.
struct Nearest {
  Real32 level;
  long position;
  // The earlier of two at the same level.
  void join(const Nearest& later) {
    if (later.level < level) *this = later;
  }
};

// Whether v is a NaN or a negative zero, as a bit: by its bits, the
// positive NaNs and the negative zero are 0x7F800001 .. 0x80000000, the
// negative NaNs all above 0xFF800000 (negative infinity).
inline unsigned odd(Real32 v) {
  const auto bits = std::bit_cast<std::uint32_t>(v);
  return static_cast<unsigned>(bits - 0x7F800001U < 0x800000U) |
         static_cast<unsigned>(bits > 0xFF800000U);
}

// The cases outside the tree, in ascending order, each with the smallest
// cell from it to the tree (nearest) and the tree's case at the other end
// (from).
class Outside {
 public:
  explicit Outside(long n)
      : cases_(static_cast<std::size_t>(n - 1)),
        nearest_(static_cast<std::size_t>(n - 1)),
        from_(static_cast<std::size_t>(n - 1)),
        count_(n - 1) {}

  long count() const { return count_; }
  std::int32_t* cases() { return cases_.data(); }
  Real32* nearest() { return nearest_.data(); }
  std::int32_t* from() { return from_.data(); }

  // Takes the case at position out; the ones after it move up one place.
  void remove(long position) {
    --count_;
    const auto after = static_cast<std::size_t>(count_ - position);
    std::memmove(cases_.data() + position, cases_.data() + position + 1,
                 after * sizeof(std::int32_t));
    std::memmove(nearest_.data() + position, nearest_.data() + position + 1,
                 after * sizeof(Real32));
    std::memmove(from_.data() + position, from_.data() + position + 1,
                 after * sizeof(std::int32_t));
  }

 private:
  std::vector<std::int32_t> cases_;
  std::vector<Real32> nearest_;
  std::vector<std::int32_t> from_;
  long count_;
};

// The cases at positions begin .. end - 1 take in u, the tree's newest
// case; `below` is the first position whose case is larger than u.
// Returns the nearest of them (begin at infinity when none is nearer) and
// adds to oddCells whether a cell read is a NaN or a negative zero.
Nearest takeIn(const Real32* cells, Outside& outside, long u, long below, long begin, long end,
               unsigned& oddCells) {
  const std::int32_t* const cases = outside.cases();
  Real32* const nearest = outside.nearest();
  std::int32_t* const from = outside.from();
  const auto tree = static_cast<std::int32_t>(u);
  Nearest best{std::numeric_limits<Real32>::infinity(), begin};
  unsigned seen = 0;
  auto take = [&](long p, Real32 v) {
    seen |= odd(v);
    if (v < nearest[p]) nearest[p] = v, from[p] = tree;
    if (nearest[p] < best.level) best = {nearest[p], p};
  };
  // Cells (k, u), k < u: u's column.
  const Real32* const columnU = cells + column(u);
  long p = begin;
  for (const long stop = std::min(end, below); p < stop; ++p) take(p, columnU[cases[p]]);
  // Cells (u, k), k > u: a column apart.
  for (; p < end; ++p) {
    if (p + AHEAD < end) __builtin_prefetch(cells + column(cases[p + AHEAD]) + u);
    take(p, cells[column(cases[p]) + u]);
  }
  oddCells |= seen;
  return best;
}

// A table of the levels seen, which tells how many repeat.
class LevelsSeen {
 public:
  explicit LevelsSeen(long n) : slots_(std::bit_ceil(static_cast<std::size_t>(2 * n + 2)), EMPTY) {}
  // Whether level was seen before; a NaN never is.
  bool repeats(Real32 level) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(level);
    if (bits == EMPTY) return false;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t k = (bits * 0x9E3779B1U) & mask;; k = (k + 1) & mask) {
      if (slots_[k] == bits) return true;
      if (slots_[k] == EMPTY) {
        slots_[k] = bits;
        return false;
      }
    }
  }

 private:
  static constexpr std::uint32_t EMPTY = 0xFFFFFFFFU;  // a NaN
  std::vector<std::uint32_t> slots_;
};

// Whether more of the tree's edges than repeatsLimit() repeat a level
// already in it.
bool repeatsTooOften(const std::vector<TreeEdge>& edges, long n) {
  LevelsSeen seen(n);
  long repeats = 0;
  for (const TreeEdge& e : edges) repeats += seen.repeats(e.level);
  return repeats > repeatsLimit(n);
}

// The nearest of places 0 .. count - 1 after a step's take-in: take(begin,
// end, oddCells) on the calling thread alone (slices 1), or in `slices`
// slices shared out among `team`, a member a slice, the slices' nearest
// joined in order, so that the tree is the same for any number of threads.
template <typename TakeIn>
Nearest takeInSlices(WorkerTeam* team, long slices, long count, unsigned& oddCells, TakeIn&& take) {
  if (slices <= 1) return take(0, count, oddCells);
  std::array<Nearest, MAX_SLICES> parts;
  std::array<unsigned, MAX_SLICES> partOdd;
  auto job = [&](int c) {
    partOdd[c] = 0;
    parts[c] = take(count * c / slices, count * (c + 1) / slices, partOdd[c]);
  };
  team->run(static_cast<int>(slices), static_cast<int>(slices), job);
  Nearest next = parts[0];
  for (long c = 0; c < slices; ++c) {
    if (c > 0) next.join(parts[c]);
    oddCells |= partOdd[c];
  }
  return next;
}

// Prim's tree of the n cases, from case 1: its n - 1 edges, or false where a
// cell is a NaN or a negative zero or the levels repeat too often.
bool spanningTree(const Real32* cells, long n, WorkerTeam* team, bool forced, CheckIns& checkIns,
                  std::vector<TreeEdge>& edges) {
  Outside outside(n);
  unsigned oddCells = 0;
  for (long p = 0; p < n - 1; ++p) {
    const long j = p + 2;
    outside.cases()[p] = static_cast<std::int32_t>(j);
    outside.nearest()[p] = cells[column(j) + 1];
    outside.from()[p] = 1;
    oddCells |= odd(outside.nearest()[p]);
  }
  Nearest next{std::numeric_limits<Real32>::infinity(), 0};
  for (long p = 0; p < n - 1; ++p) next.join({outside.nearest()[p], p});
  LevelsSeen seen(n);
  long repeats = 0;
  const long limit = repeatsLimit(n);
  edges.clear();
  for (long step = 1; step < n; ++step) {
    const long p = next.position;
    const long u = outside.cases()[p];
    edges.push_back({outside.nearest()[p], outside.from()[p], static_cast<std::int32_t>(u)});
    repeats += seen.repeats(outside.nearest()[p]);
    if (oddCells != 0 || repeats > limit) return false;
    outside.remove(p);
    const long count = outside.count();
    if (count == 0) break;
    const long slices = !team                      ? 1
                        : forced                   ? std::min<long>(MAX_SLICES, count)
                        : count >= TEAM_STEP_CASES ? std::min<long>(MAX_SLICES, count / SLICE_CASES)
                                                   : 1;
    next = takeInSlices(team, slices, count, oddCells, [&](long begin, long end, unsigned& odd) {
      return takeIn(cells, outside, u, p, begin, end, odd);
    });
    checkIns.after(count, step);
  }
  return oddCells == 0;
}

// Places p .. p + lanes - 1 take in their fresh cells v from the tree's
// case `tree`: odd() of each cell into seen, and the smallest nearest into
// smallest (a NaN, a case in the tree, into neither).
template <int lanes>
[[gnu::always_inline]] inline void takeLanes(const Real32* v, Real32* nearest, std::int32_t* from,
                                             const typename LaneTypes<lanes>::Cases& tree,
                                             typename LaneTypes<lanes>::Cases& seen,
                                             typename LaneTypes<lanes>::Cells& smallest) {
  using Cells = typename LaneTypes<lanes>::Cells;
  using Cases = typename LaneTypes<lanes>::Cases;
  using Bits = typename LaneTypes<lanes>::Bits;
  Cells cell, near;
  Cases source;
  Bits bits;
  std::memcpy(&cell, v, sizeof cell);
  std::memcpy(&near, nearest, sizeof near);
  std::memcpy(&source, from, sizeof source);
  std::memcpy(&bits, v, sizeof bits);
  const Cases lower = cell < near;
  near = lower ? cell : near;
  source = lower ? tree : source;
  std::memcpy(nearest, &near, sizeof near);
  std::memcpy(from, &source, sizeof source);
  seen |= (bits - 0x7F800001U < 0x800000U) | (bits > 0xFF800000U);
  smallest = near < smallest ? near : smallest;
}

// The cases at positions begin .. end - 1 of the list take in u, the
// tree's newest case, their cells with it worked out from the data; as
// takeIn().  A chunk's cells are taken in `lanes` at a time; where the
// smallest of its nearest is below the best so far, the first place that
// holds it is looked for.  Every lane count gives the same.
template <int lanes>
[[gnu::always_inline]] inline Nearest takeInLanes(const CellsFromData& cells, Real32* nearest,
                                                  std::int32_t* from, long u, long begin, long end,
                                                  unsigned& oddCells) {
  using Cells = typename LaneTypes<lanes>::Cells;
  using Cases = typename LaneTypes<lanes>::Cases;
  constexpr Real32 INF = std::numeric_limits<Real32>::infinity();
  const auto tree = static_cast<std::int32_t>(u);
  Cases treeLanes, seen;
  for (long lane = 0; lane < lanes; ++lane) treeLanes[lane] = tree, seen[lane] = 0;
  Nearest best{INF, begin};
  Real32 fresh[CHUNK_CELLS];
  for (long at = begin; at < end; at += CHUNK_CELLS) {
    const long stop = std::min(end, at + CHUNK_CELLS);
    cells.cellsWith(u, at, stop, fresh);
    Cells smallest;
    for (long lane = 0; lane < lanes; ++lane) smallest[lane] = INF;
    long p = at;
    for (; p + lanes <= stop; p += lanes)
      takeLanes<lanes>(fresh + (p - at), nearest + p, from + p, treeLanes, seen, smallest);
    Real32 least = INF;
    for (long lane = 0; lane < lanes; ++lane)
      least = smallest[lane] < least ? smallest[lane] : least;
    for (; p < stop; ++p) {
      const Real32 v = fresh[p - at];
      seen[0] |= static_cast<std::int32_t>(odd(v));
      if (v < nearest[p]) nearest[p] = v, from[p] = tree;
      if (nearest[p] < least) least = nearest[p];
    }
    if (!(least < best.level)) continue;
    for (long q = at;; ++q) {
      if (nearest[q] == least) {
        best = {nearest[q], q};
        break;
      }
    }
  }
  for (long lane = 0; lane < lanes; ++lane) oddCells |= seen[lane] != 0;
  return best;
}

Nearest takeInNarrow(const CellsFromData& cells, Real32* nearest, std::int32_t* from, long u,
                     long begin, long end, unsigned& oddCells) {
  return takeInLanes<LANES>(cells, nearest, from, u, begin, end, oddCells);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) Nearest takeInWide(const CellsFromData& cells, Real32* nearest,
                                                   std::int32_t* from, long u, long begin, long end,
                                                   unsigned& oddCells) {
  return takeInLanes<WIDE_LANES>(cells, nearest, from, u, begin, end, oddCells);
}
#endif

// takeInLanes() eight cells at a time where the processor has AVX2, else
// four (the only way on other machines, whose suites run it).
Nearest takeInFromData(const CellsFromData& cells, Real32* nearest, std::int32_t* from, long u,
                       long begin, long end, unsigned& oddCells) {
#if defined(__x86_64__)
  if (processorHasAvx2()) return takeInWide(cells, nearest, from, u, begin, end, oddCells);
#endif
  return takeInNarrow(cells, nearest, from, u, begin, end, oddCells);
}

// What taking in one cell costs one thread, besides working it out.
constexpr double TAKE_IN_NANOSECONDS = 1;
// A step from the data is shared out only where it costs one thread at
// least this much: TEAM_STEP_CASES places of four variables, as the
// triangle's steps are.  Shared below that, at 2,000 and 4,000 cases of
// four variables, a team of two was as fast as one thread or slower (10
// to 20 % in most runs taken in turns, on two processors and on all 15);
// from 6,000 cases on it was faster every time (docs/performance.md).
constexpr double TEAM_STEP_NANOSECONDS = TEAM_STEP_CASES * 3.0;
// What the watcher's count of work takes a cell to cost (CheckIns): a cell
// from the data counts as many as it costs, so that with many variables
// the watcher still hears of the work every few hundred microseconds.
constexpr double CHECKED_IN_CELL_NANOSECONDS = 2;

// spanningTree() with the cells worked out from the data; its steps shared
// out among `team` (the tests' own, every step where `forced`), or, null,
// the shared team as each step is worth.  Every cell of a place whose
// case is in the tree was worked out before, when that case came in and u
// was outside (u's own place: its cell with itself, +0), so that what the
// cells tell of NaNs and negative zeros is what the triangle's would.
bool spanningTreeFromData(CellsFromData& cells, long n, WorkerTeam* team, bool forced,
                          CheckIns& checkIns, std::vector<TreeEdge>& edges) {
  constexpr Real32 IN_TREE = std::numeric_limits<Real32>::quiet_NaN();
  long places = n - 1, inTree = 0;
  std::vector<Real32> nearest(static_cast<std::size_t>(places));
  std::vector<std::int32_t> from(static_cast<std::size_t>(places), 1);
  cells.cellsWith(1, 0, places, nearest.data());
  unsigned oddCells = 0;
  Nearest next{std::numeric_limits<Real32>::infinity(), 0};
  for (long p = 0; p < places; ++p) {
    oddCells |= odd(nearest[p]);
    next.join({nearest[p], p});
  }
  LevelsSeen seen(n);
  long repeats = 0;
  const long limit = repeatsLimit(n);
  std::vector<char> kept;
  const long weight =
      std::max(1L, std::lround(cells.cellNanoseconds() / CHECKED_IN_CELL_NANOSECONDS));
  edges.clear();
  for (long step = 1; step < n; ++step) {
    const long p = next.position;
    const long u = cells.caseAt(p);
    edges.push_back({nearest[p], from[p], static_cast<std::int32_t>(u)});
    repeats += seen.repeats(nearest[p]);
    if (oddCells != 0 || repeats > limit) return false;
    nearest[p] = IN_TREE;
    ++inTree;
    const long outside = places - inTree;
    if (outside == 0) break;
    if (inTree * DEAD_SHARE > places) {
      kept.assign(static_cast<std::size_t>(places), 0);
      long to = 0;
      for (long q = 0; q < places; ++q) {
        if (std::isnan(nearest[q])) continue;
        kept[q] = 1;
        nearest[to] = nearest[q], from[to] = from[q], ++to;
      }
      cells.keep(kept);
      places = to, inTree = 0;
    }
    // The team as the step is worth, in slices of a chunk or more.
    long slices = 1;
    WorkerTeam* sharing = team;
    if (forced) {
      slices = std::min<long>(MAX_SLICES, places);
    } else {
      const double work =
          static_cast<double>(places) * (cells.cellNanoseconds() + TAKE_IN_NANOSECONDS);
      if (work >= TEAM_STEP_NANOSECONDS)
        slices = std::min<long>({membersFor(work), MAX_SLICES, places / CHUNK_CELLS});
      if (slices > 1 && sharing == nullptr) sharing = &sharedTeam();
    }
    next =
        takeInSlices(sharing, slices, places, oddCells, [&](long begin, long end, unsigned& odd) {
          return takeInFromData(cells, nearest.data(), from.data(), u, begin, end, odd);
        });
    checkIns.after(outside * weight, step);
  }
  return oddCells == 0;
}

// Where the planner reads a cell: the triangle, or the data.
struct CellSource {
  const Real32* triangle;     // cells[k] holds cell k, from 1
  const CellsFromData* data;  // when not null, instead
  Real32 operator()(long i, long j) const {
    return data != nullptr ? data->cell(i, j)
                           : triangle[triangleIndex(std::min(i, j), std::max(i, j))];
  }
};

// The clusters: a union-find over the cases, each cluster also a list of
// its cases, named by its smallest case (the one the search keeps).
class Clusters {
 public:
  explicit Clusters(long n)
      : parent_(static_cast<std::size_t>(n + 1)),
        name_(static_cast<std::size_t>(n + 1)),
        next_(static_cast<std::size_t>(n + 1), 0),
        last_(static_cast<std::size_t>(n + 1)) {
    for (long i = 0; i <= n; ++i) {
      parent_[i] = static_cast<std::int32_t>(i);
      name_[i] = static_cast<std::int32_t>(i);
      last_[i] = static_cast<std::int32_t>(i);
    }
  }

  // The cluster of case i, by its smallest case.
  std::int32_t of(long i) { return name_[root(i)]; }

  // The cluster named high joins the one named low (low < high).
  void merge(long low, long high) {
    const std::int32_t a = root(low), b = root(high);
    parent_[b] = a;
    next_[last_[a]] = static_cast<std::int32_t>(high);
    last_[a] = last_[b];
    name_[a] = static_cast<std::int32_t>(low);
  }

  // The cases of the cluster named first: first, then next(first), ... to 0.
  std::int32_t next(long i) const { return next_[i]; }

 private:
  std::int32_t root(long i) {
    auto k = static_cast<std::int32_t>(i);
    while (parent_[k] != k) {
      parent_[k] = parent_[parent_[k]];
      k = parent_[k];
    }
    return k;
  }

  std::vector<std::int32_t> parent_, name_, next_, last_;
};

struct ClusterPair {
  std::int32_t low, high;
  auto operator<=>(const ClusterPair&) const = default;
  bool sharesCase(const ClusterPair& o) const {
    return low == o.low || low == o.high || high == o.low || high == o.high;
  }
};

// The merges, level after level, from the tree's edges in ascending order.
// Its reading of cells and playing out of pairs spend a budget; once that
// is gone the plan gives up.
class Planner {
 public:
  Planner(CellSource cells, long n, CheckIns& checkIns, std::vector<PlannedStep>& steps)
      : cells_(cells),
        n_(n),
        clusters_(n),
        budget_(n * (n - 1) / 2 / GROUP_WORK_SHARE + GROUP_WORK_FLOOR),
        checkIns_(checkIns),
        steps_(steps) {}

  // The merges of the tree's edges [first, last), all of one level.
  bool level(const TreeEdge* first, const TreeEdge* last) {
    if (last - first == 1) {
      const std::int32_t x = clusters_.of(first->a), y = clusters_.of(first->b);
      merge({std::min(x, y), std::max(x, y)}, first->level, false);
      return true;
    }
    std::vector<ClusterPair> pairs;
    for (const TreeEdge* e = first; e != last; ++e) {
      const std::int32_t x = clusters_.of(e->a), y = clusters_.of(e->b);
      pairs.push_back({std::min(x, y), std::max(x, y)});
    }
    return addPairsWithinGroups(pairs, first->level) && playOut(pairs, last - first, first->level);
  }

 private:
  void merge(const ClusterPair& q, Real32 level, bool tieSharesCase) {
    steps_.push_back({q.low, q.high, level, tieSharesCase});
    clusters_.merge(q.low, q.high);
  }

  // work cells' work more: false once the budget is gone.
  bool spend(long work) {
    budget_ -= work;
    checkIns_.after(work, n_ - 1);
    return budget_ >= 0;
  }

  // To the tree's pairs of one level, the other pairs of clusters that a
  // cell of that level joins: within the groups of three clusters or more
  // that the tree's pairs link together.
  bool addPairsWithinGroups(std::vector<ClusterPair>& pairs, Real32 level) {
    std::vector<std::int32_t> names;
    for (const ClusterPair& q : pairs) names.push_back(q.low), names.push_back(q.high);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    const auto count = static_cast<long>(names.size());
    if (count == 2 * static_cast<long>(pairs.size())) return true;  // groups of two only
    auto indexOf = [&](std::int32_t name) {
      return std::lower_bound(names.begin(), names.end(), name) - names.begin();
    };
    std::vector<long> group(static_cast<std::size_t>(count));
    for (long k = 0; k < count; ++k) group[k] = k;
    auto groupOf = [&](long k) {
      while (group[k] != k) k = group[k];
      return k;
    };
    for (const ClusterPair& q : pairs) {
      const long x = groupOf(indexOf(q.low)), y = groupOf(indexOf(q.high));
      group[std::max(x, y)] = std::min(x, y);
    }
    std::vector<long> size(static_cast<std::size_t>(count), 0);
    for (long k = 0; k < count; ++k) ++size[groupOf(k)];
    const std::vector<ClusterPair> treePairs = pairs;
    for (long x = 0; x < count; ++x) {
      if (size[groupOf(x)] < 3) continue;
      for (long y = x + 1; y < count; ++y) {
        const ClusterPair q{names[x], names[y]};
        if (groupOf(y) != groupOf(x) ||
            std::find(treePairs.begin(), treePairs.end(), q) != treePairs.end())
          continue;
        const int joined = joinedAt(q.low, q.high, level);
        if (joined < 0) return false;
        if (joined) pairs.push_back(q);
      }
    }
    return true;
  }

  // Whether a cell of value level joins a case of cluster x with one of
  // cluster y: 1 or 0, or -1 once the budget is gone.
  int joinedAt(long x, long y, Real32 level) {
    for (long a = x; a != 0; a = clusters_.next(a)) {
      long read = 0;
      for (long b = y; b != 0; b = clusters_.next(b)) {
        ++read;
        if (cells_(a, b) == level) return spend(read);
      }
      if (!spend(read)) return -1;
    }
    return 0;
  }

  // Plays out the merges of one level: of the pairs of clusters at it, the
  // last in the search's order is merged, and the larger cluster's pairs
  // become the smaller's; `merges` times, after which none is left.
  bool playOut(std::vector<ClusterPair>& pairs, long merges, Real32 level) {
    for (long k = 0; k < merges; ++k) {
      std::sort(pairs.begin(), pairs.end());
      pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
      if (!spend(static_cast<long>(pairs.size())) || pairs.empty()) return false;
      const ClusterPair merged = pairs.back();
      pairs.pop_back();
      merge(merged, level, !pairs.empty() && pairs.back().sharesCase(merged));
      for (ClusterPair& q : pairs) {
        if (q.low == merged.high) q.low = merged.low;
        if (q.high == merged.high) q.high = merged.low;
        if (q.low > q.high) std::swap(q.low, q.high);
      }
      std::erase_if(pairs, [](const ClusterPair& q) { return q.low == q.high; });
    }
    return pairs.empty();
  }

  CellSource cells_;
  long n_;
  Clusters clusters_;
  long budget_;
  CheckIns& checkIns_;
  std::vector<PlannedStep>& steps_;
};

// The steps of the tree's edges, level by level.
bool planFromTree(std::vector<TreeEdge>& edges, CellSource cells, long n, CheckIns& checkIns,
                  std::vector<PlannedStep>& steps) {
  std::sort(edges.begin(), edges.end(),
            [](const TreeEdge& x, const TreeEdge& y) { return x.level < y.level; });
  steps.reserve(static_cast<std::size_t>(n - 1));
  Planner planner(cells, n, checkIns, steps);
  for (auto first = edges.begin(); first != edges.end();) {
    auto last = first + 1;
    while (last != edges.end() && last->level == first->level) ++last;
    if (!planner.level(&*first, &*first + (last - first))) {
      steps.clear();
      return false;
    }
    first = last;
  }
  return true;
}

}  // namespace

bool planBySpanningTree(const Real32* cells, long n, WorkerTeam* team, bool forced,
                        CheckIns& checkIns, std::vector<PlannedStep>& steps) {
  steps.clear();
  if (n < 2) return true;
  std::vector<TreeEdge> edges;
  edges.reserve(static_cast<std::size_t>(n - 1));
  if (!spanningTree(cells, n, team, forced, checkIns, edges)) return false;
  return planFromTree(edges, CellSource{cells, nullptr}, n, checkIns, steps);
}

bool planBySpanningTreeFromData(CellsFromData& cells, long n, WorkerTeam* team, bool forced,
                                TreeWay way, bool& byBoxes, CheckIns& checkIns,
                                std::vector<PlannedStep>& steps) {
  steps.clear();
  byBoxes = false;
  if (n < 2) return true;
  std::vector<TreeEdge> edges;
  edges.reserve(static_cast<std::size_t>(n - 1));
  const bool boxes = way == TreeWay::Boxes || (way == TreeWay::BoxesWhereWorth && !forced &&
                                               boxesWorthTrying(n, cells.variables()));
  bool found = false;
  if (boxes) {
    CellsFromData arranged = cells;  // the boxes' order; the list stays as it is for Prim's
    // Where the levels of some of the edges repeat too often, so do the
    // tree's: Prim's would give up too.
    const BoxesEnd end =
        spanningTreeByBoxes(arranged, n, team, forced, way == TreeWay::BoxesWhereWorth,
                            repeatsTooOften, checkIns, edges);
    if (end == BoxesEnd::Stopped) return false;
    found = end == BoxesEnd::Tree;
  }
  if (!found && !spanningTreeFromData(cells, n, team, forced, checkIns, edges)) return false;
  if (!planFromTree(edges, CellSource{nullptr, &cells}, n, checkIns, steps)) return false;
  byBoxes = found;
  return true;
}

}  // namespace grovan
