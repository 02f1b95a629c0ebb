#include "cluster/box_tree.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "cluster/dissimilarity.h"
#include "cluster/worker_team.h"

namespace grovan {

namespace {

// Boxes of at most LEAF_CASES cases are read whole; the others split.  A
// box's first half is a whole number of the cells' blocks (8), so that
// most leaves are read in full blocks.
constexpr long LEAF_CASES = 16;
constexpr long BLOCK_CASES = 8;
// The boxes are tried for at most MOST_VARIABLES variables: with six, a
// case's nearest lies beyond most boxes' bounds, and a whole run of
// 10,000 random cases on one processor took 171 ms with the boxes, 138
// with Prim's tree.  They are tried from FEWEST_CASES cases where the
// process has a team (below, their looks read more than a third of the
// triangle), and from SOLO_CASES on one processor: on 2,000 random cases
// of four variables the boxes' tree took 6.4 ms there against Prim's 4.6,
// on 5,000 cases 18 ms against about 29; on 15 processors 2,000 cases took
// it 1.4 ms (on the 15-core guest of docs/performance.md).
constexpr long MOST_VARIABLES = 4;
constexpr long FEWEST_CASES = 2000;
constexpr long SOLO_CASES = 4000;
// The boxes give up once they have read this share of the triangle's cells.
constexpr long GIVE_UP_SHARE = 3;
// A round's looks go in pieces of this many leaves, the watcher hearing
// after each, and are shared out among the team as a piece is worth: a
// look costs one thread about LOOK_NANOSECONDS.
constexpr long PIECE_LEAVES = 1024;
constexpr double LOOK_NANOSECONDS = 1'000;
constexpr double LOOK_CELLS = 250;  // what a look costs, in cells read from the triangle

constexpr std::int32_t MIXED = 0;  // a box whose cases are of several clusters

// An edge's place in the order of edges: its cell, then its smaller and its
// larger case.
struct Key {
  Real32 level;
  std::int32_t low, high;
  bool operator<(const Key& o) const {
    if (level != o.level) return level < o.level;
    if (low != o.low) return low < o.low;
    return high < o.high;
  }
};
constexpr Key NO_EDGE{std::numeric_limits<Real32>::infinity(),
                      std::numeric_limits<std::int32_t>::max(),
                      std::numeric_limits<std::int32_t>::max()};

// A box: its cases at positions begin .. end - 1 of the order, its two
// halves at boxes half and half + 1 (0: none, a leaf).
struct Box {
  std::int32_t begin, end, half;
};

class BoxTree {
 public:
  BoxTree(CellsFromData& cells, long n)
      : cells_(cells), n_(n), variables_(cells.variables()), order_(static_cast<std::size_t>(n)) {
    for (long p = 0; p < n; ++p) order_[p] = static_cast<std::int32_t>(p + 1);
    build();
    std::sort(leaves_.begin(), leaves_.end(),
              [&](std::int32_t a, std::int32_t b) { return boxes_[a].begin < boxes_[b].begin; });
    cells_.arrange(order_.data(), n);
    cluster_.resize(static_cast<std::size_t>(n + 1));
    parent_.resize(static_cast<std::size_t>(n + 1));
    for (long k = 0; k <= n; ++k) cluster_[k] = parent_[k] = static_cast<std::int32_t>(k);
    boxCluster_.resize(boxes_.size());
    labelBoxes();
  }

  // The tree, round by round; its looks shared out among `team` (every
  // piece's where `forced`, else as each piece is worth), or the calling
  // thread's alone where null and not worth it.
  BoxesEnd grow(WorkerTeam* team, bool forced, long budget, EdgesTest stop, CheckIns& checkIns,
                std::vector<TreeEdge>& edges) {
    long read = 0;
    nearest_.assign(static_cast<std::size_t>(n_ + 1), NO_EDGE);
    above_.assign(static_cast<std::size_t>(n_ + 1), 0);
    std::vector<Key> shortest(static_cast<std::size_t>(n_ + 1));
    std::vector<std::int32_t> lookingLeaves;
    edges.clear();
    while (static_cast<long>(edges.size()) < n_ - 1) {
      // A case's nearest outside its cluster stays its nearest while that
      // case is still outside: the cases outside only ever become fewer.
      for (long k = 1; k <= n_; ++k) {
        Key& e = nearest_[k];
        if (e.low != NO_EDGE.low && cluster_[e.low] == cluster_[e.high]) e = NO_EDGE;
      }
      std::fill(shortest.begin(), shortest.end(), NO_EDGE);
      joinNearest(shortest);
      // The other cases look, a leaf's together, each for an edge before
      // its cluster's shortest at the start of the round: what a look
      // finds does not depend on the others, so the leaves may be shared
      // out in any way.
      lookingLeaves.clear();
      long lookers = 0;
      for (const std::int32_t leaf : leaves_) {
        const long before = lookers;
        for (long p = boxes_[leaf].begin; p < boxes_[leaf].end; ++p)
          lookers += looks(order_[p], shortest);
        if (lookers > before) lookingLeaves.push_back(leaf);
      }
      const auto leafCount = static_cast<long>(lookingLeaves.size());
      for (long first = 0; first < leafCount; first += PIECE_LEAVES) {
        const long last = std::min(leafCount, first + PIECE_LEAVES);
        const std::int32_t* const piece = lookingLeaves.data() + first;
        const auto chunks = static_cast<int>(std::min<long>(WorkerTeam::MAX_CHUNKS, last - first));
        std::array<long, WorkerTeam::MAX_CHUNKS> chunkRead{};
        auto job = [&](int chunk) {
          const long begin = (last - first) * chunk / chunks;
          const long end = (last - first) * (chunk + 1) / chunks;
          for (long at = begin; at < end; ++at) lookFromLeaf(piece[at], shortest, chunkRead[chunk]);
        };
        const double looks = static_cast<double>(lookers) * static_cast<double>(last - first) /
                             static_cast<double>(leafCount);
        const double work = looks * LOOK_NANOSECONDS;
        WorkerTeam* sharing = team;
        int members = 1;
        if (forced) {
          members = team ? team->size() : 1;
        } else if (chunks > 1) {
          members = membersFor(work);
          if (members > 1 && !sharing) sharing = &sharedTeam();
        }
        if (sharing && members > 1) {
          sharing->run(members, chunks, job);
        } else {
          for (int chunk = 0; chunk < chunks; ++chunk) job(chunk);
        }
        long pieceRead = 0;
        for (int chunk = 0; chunk < chunks; ++chunk) pieceRead += chunkRead[chunk];
        read += pieceRead;
        if (read > budget) {
          edges.clear();
          return BoxesEnd::GaveUp;
        }
        // A look counts for the watcher as the cells it costs, besides
        // the ones it reads.
        checkIns.after(pieceRead + std::lround(looks * LOOK_CELLS),
                       static_cast<long>(edges.size()));
      }
      joinNearest(shortest);
      for (long c = 1; c <= n_; ++c) {
        if (cluster_[c] != c) continue;
        const Key& e = shortest[c];
        const std::int32_t a = root(e.low), b = root(e.high);
        if (a == b) continue;  // the other cluster's shortest edge too
        parent_[std::max(a, b)] = std::min(a, b);
        edges.push_back({e.level, e.low, e.high});
      }
      if (stop(edges, n_)) return BoxesEnd::Stopped;
      for (long k = 1; k <= n_; ++k) cluster_[k] = root(k);
      labelBoxes();
    }
    return BoxesEnd::Tree;
  }

 private:
  const Real32* low(long box) const { return &lows_[static_cast<std::size_t>(box * variables_)]; }
  const Real32* high(long box) const { return &highs_[static_cast<std::size_t>(box * variables_)]; }

  // The boxes, from the one of every case, each split along its widest
  // variable: the first half the cases below the middle one.
  void build() {
    boxes_.push_back({0, static_cast<std::int32_t>(n_), 0});
    for (std::size_t at = 0; at < boxes_.size(); ++at) {
      const long begin = boxes_[at].begin, end = boxes_[at].end;
      long widest = 0;
      double width = -1;
      for (long v = 0; v < variables_; ++v) {
        Real32 lo = cells_.value(order_[begin], v), hi = lo;
        for (long p = begin + 1; p < end; ++p) {
          const Real32 x = cells_.value(order_[p], v);
          lo = std::min(lo, x), hi = std::max(hi, x);
        }
        lows_.push_back(lo), highs_.push_back(hi);
        if (double{hi} - double{lo} > width) width = double{hi} - double{lo}, widest = v;
      }
      if (end - begin <= LEAF_CASES) {
        leaves_.push_back(static_cast<std::int32_t>(at));
        continue;
      }
      const long middle = begin + ((end - begin) / 2 + BLOCK_CASES - 1) / BLOCK_CASES * BLOCK_CASES;
      std::nth_element(order_.begin() + begin, order_.begin() + middle, order_.begin() + end,
                       [&](std::int32_t i, std::int32_t j) {
                         return cells_.value(i, widest) < cells_.value(j, widest);
                       });
      boxes_[at].half = static_cast<std::int32_t>(boxes_.size());
      boxes_.push_back({static_cast<std::int32_t>(begin), static_cast<std::int32_t>(middle), 0});
      boxes_.push_back({static_cast<std::int32_t>(middle), static_cast<std::int32_t>(end), 0});
    }
  }

  // Each box's cluster where all its cases are of one, else MIXED; a box's
  // halves come after it.
  void labelBoxes() {
    for (long at = static_cast<long>(boxes_.size()) - 1; at >= 0; --at) {
      const Box& box = boxes_[at];
      std::int32_t label;
      if (box.half != 0) {
        label = boxCluster_[box.half];
        if (boxCluster_[box.half + 1] != label) label = MIXED;
      } else {
        label = cluster_[order_[box.begin]];
        for (long p = box.begin + 1; p < box.end && label != MIXED; ++p)
          if (cluster_[order_[p]] != label) label = MIXED;
      }
      boxCluster_[at] = label;
    }
  }

  // Each cluster's shortest edge so far, from the nearest its cases know.
  void joinNearest(std::vector<Key>& shortest) const {
    for (long k = 1; k <= n_; ++k)
      if (nearest_[k].low != NO_EDGE.low)
        shortest[cluster_[k]] = std::min(shortest[cluster_[k]], nearest_[k]);
  }

  // Whether case k looks this round: where it has no nearest, and its
  // nearest may come before its cluster's shortest so far.  Its nearest is
  // at least above_[k]: the cases outside its cluster were more when it
  // was found, or its look found none before its cluster's shortest then.
  bool looks(std::int32_t k, const std::vector<Key>& shortest) const {
    return nearest_[k].low == NO_EDGE.low && !(above_[k] > shortest[cluster_[k]].level);
  }

  // The looking cases of one leaf look; each that finds an edge before its
  // cluster's shortest has found its nearest, and the others know theirs
  // is no nearer than that.
  void lookFromLeaf(std::int32_t leaf, const std::vector<Key>& shortest, long& read) {
    Looking looking;
    for (long p = boxes_[leaf].begin; p < boxes_[leaf].end; ++p) {
      const std::int32_t k = order_[p];
      if (!looks(k, shortest)) continue;
      looking.cases[looking.count] = k;
      looking.best[looking.count++] = shortest[cluster_[k]];
    }
    Looking found = looking;
    lookOutside(found, read);
    for (int c = 0; c < looking.count; ++c) {
      const std::int32_t k = looking.cases[c];
      if (found.best[c] < looking.best[c]) {
        nearest_[k] = found.best[c];
        above_[k] = found.best[c].level;
      } else {
        above_[k] = looking.best[c].level;
      }
    }
  }

  // The cases of one leaf that look for their nearest outside their
  // clusters, each with the shortest edge found so far (at first, the one
  // its nearest must come before).
  struct Looking {
    int count = 0;
    std::int32_t cases[LEAF_CASES];
    Key best[LEAF_CASES];
  };

  // Each looking case's shortest edge to a case outside its cluster, where
  // one comes before the edge it holds.  The boxes are read nearest first,
  // from the box of the looking cases; a box is passed over where its
  // cases are all of the looking ones' cluster, or where the bound between
  // the two boxes is beyond every looking case's shortest so far.
  void lookOutside(Looking& looking, long& read) const {
    std::array<Real32, 2 * MOST_VARIABLES> bounds;
    Real32* const lowQ = bounds.data();
    Real32* const highQ = bounds.data() + variables_;
    Real32 values[LEAF_CASES][MOST_VARIABLES];  // each looking case's, a box of its own
    for (long v = 0; v < variables_; ++v) {
      lowQ[v] = highQ[v] = cells_.value(looking.cases[0], v);
      for (int c = 0; c < looking.count; ++c) {
        const Real32 x = values[c][v] = cells_.value(looking.cases[c], v);
        lowQ[v] = std::min(lowQ[v], x), highQ[v] = std::max(highQ[v], x);
      }
    }
    std::int32_t common = cluster_[looking.cases[0]];
    for (int c = 1; c < looking.count; ++c)
      if (cluster_[looking.cases[c]] != common) common = MIXED;
    auto reach = [&] {
      Real32 furthest = looking.best[0].level;
      for (int c = 1; c < looking.count; ++c) furthest = std::max(furthest, looking.best[c].level);
      return cells_.sumAbove(furthest);
    };
    double radius = reach();
    struct Pending {
      std::int32_t box;
      double below;
    };
    std::array<Pending, 128> pending;  // at most one left behind a level, and 31 levels
    int count = 0;
    pending[count++] = {0, 0};
    Real32 cell[LEAF_CASES];
    while (count > 0) {
      const Pending next = pending[--count];
      if (next.below > radius) continue;
      const Box& box = boxes_[next.box];
      if (box.half == 0) {
        for (int c = 0; c < looking.count; ++c) {
          const std::int32_t k = looking.cases[c];
          const std::int32_t own = cluster_[k];
          if (boxCluster_[next.box] == own) continue;
          Key& best = looking.best[c];
          if (looking.count > 1 && cells_.sumBelow(values[c], values[c], low(next.box),
                                                   high(next.box)) > cells_.sumAbove(best.level))
            continue;
          cells_.cellsWith(k, box.begin, box.end, cell);
          read += box.end - box.begin;
          for (long p = box.begin; p < box.end; ++p) {
            const std::int32_t j = order_[p];
            if (cluster_[j] == own) continue;
            const Key e{cell[p - box.begin], std::min(k, j), std::max(k, j)};
            if (e < best) best = e;
          }
        }
        radius = reach();
        continue;
      }
      // The nearer half is read first: it is taken off last.
      Pending halves[2];
      int open = 0;
      for (const std::int32_t h : {box.half, box.half + 1}) {
        if (common != MIXED && boxCluster_[h] == common) continue;
        const double below = cells_.sumBelow(lowQ, highQ, low(h), high(h));
        if (below <= radius) halves[open++] = {h, below};
      }
      if (open == 2 && halves[0].below < halves[1].below) std::swap(halves[0], halves[1]);
      for (int h = 0; h < open; ++h) pending[count++] = halves[h];
    }
  }

  std::int32_t root(long k) {
    auto c = static_cast<std::int32_t>(k);
    while (parent_[c] != c) {
      parent_[c] = parent_[parent_[c]];
      c = parent_[c];
    }
    return c;
  }

  CellsFromData& cells_;
  long n_, variables_;
  std::vector<std::int32_t> order_;  // the cases, box by box
  std::vector<Box> boxes_;
  std::vector<std::int32_t> leaves_;      // the boxes not split, in the order of their cases
  std::vector<Real32> lows_, highs_;      // box b's bounds of variable v at b * variables + v
  std::vector<std::int32_t> cluster_;     // of each case, by its cluster's smallest case
  std::vector<std::int32_t> parent_;      // the union-find of the clusters
  std::vector<std::int32_t> boxCluster_;  // of each box, or MIXED
  std::vector<Key> nearest_;              // each case's nearest outside its cluster, if known
  std::vector<Real32> above_;             // a level each case's nearest is not below
};

}  // namespace

bool boxesWorthTrying(long n, long variables) {
  if (variables > MOST_VARIABLES || n < FEWEST_CASES) return false;
  return n >= SOLO_CASES || usableProcessors() > 1;
}

BoxesEnd spanningTreeByBoxes(CellsFromData& cells, long n, WorkerTeam* team, bool forced,
                             bool mayGiveUp, EdgesTest stop, CheckIns& checkIns,
                             std::vector<TreeEdge>& edges) {
  edges.clear();
  if (cells.variables() < 1 || cells.variables() > MOST_VARIABLES) return BoxesEnd::GaveUp;
  BoxTree tree(cells, n);
  const long budget =
      mayGiveUp ? n * (n - 1) / 2 / GIVE_UP_SHARE : std::numeric_limits<long>::max();
  return tree.grow(team, forced, budget, stop, checkIns, edges);
}

}  // namespace grovan
