// The relaxation passes of a complete smoothing, laid out for speed: relaxed
// positions packed as (x, y) pairs, the relaxing points of the list with
// everything they read, strokes that never read each other on separate
// threads. Every operation is the one RelaxPass does, and two steps of which
// one reads what the other writes keep their order, so the results are the
// same to the bit.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <numeric>
#include <thread>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "base/ThreadSafe.h"
#include "record/SmoothData.h"

namespace pvpad {
namespace {

constexpr float kRelaxMaxMove = 1.5f;
constexpr int kStopCheckPasses = 5;
// Passes that overlap in one stroke; fewer leave the processor waiting on
// each step's division, more add nothing.
constexpr int kInterleavedPasses = 6;
// Below this many relaxing points one thread does it all.
constexpr size_t kParallelMinimum = 2000;
constexpr unsigned kMaxThreads = 8;
// Neighbour slots a step always reads; up to four more for the rest.
constexpr int kNarrow = 4;

// x, y and two unused lanes.
struct alignas(16) TPair {
  float v[4] = {0, 0, 0, 0};
};

// One relaxing point of the list and what its update reads, in pairs that
// one load brings in (the loads, not the arithmetic, bound a step's time).
// Unused neighbour slots read a record of -0 (x + -0 is x for every x), so
// the sums keep their order and the results are the same as RelaxPass's.
struct alignas(16) TRelaxStep {
  int32_t self = 0;
  float weight = 0;
  int32_t wide = -1;  // start of four more neighbour slots; -1 without
  int32_t chain = 0;  // 1: the chain term is added (its points are nb[0] and nb[1])
  int32_t nb[kNarrow] = {};
  int32_t o0 = 0, o1 = 0;  // the chain term's continuations of nb[0] and nb[1]
};

struct TRelaxLayout {
  std::vector<TPair> pos;         // per point record, then the -0 record
  std::vector<TPair> bounds;      // per point record: lowest x, y, highest x, y
  std::vector<TRelaxStep> steps;  // grouped by stroke, list order within one
  std::vector<int32_t> wide;      // the further neighbour slots
  std::vector<std::pair<size_t, size_t>> groups;  // ranges of steps
  std::vector<size_t> lags;                       // per group; 0: passes one by one
};

// Two int32 fields next to each other, in one load.
inline void LoadPair(const int32_t* at, int32_t& first, int32_t& second) {
  uint64_t both;
  std::memcpy(&both, at, sizeof both);
  first = int32_t(uint32_t(both)), second = int32_t(uint32_t(both >> 32));
}

inline void Relax(const TRelaxStep& step, const int32_t* wide, TPair* pos, const TPair* bounds) {
  int32_t self, weightBits, n0, n1, n2, n3, more, chain;
  LoadPair(&step.self, self, weightBits);
  LoadPair(&step.wide, more, chain);
  LoadPair(&step.nb[0], n0, n1);
#if defined(__SSE2__)
  const __m128 fifth = _mm_set1_ps(0.2f), two = _mm_set1_ps(2.0f), half = _mm_set1_ps(0.5f);
  __m128 sum = _mm_mul_ps(fifth, _mm_load_ps(pos[self].v));
  const __m128 q0 = _mm_load_ps(pos[n0].v), q1 = _mm_load_ps(pos[n1].v);
  sum = _mm_add_ps(sum, q0);
  sum = _mm_add_ps(sum, q1);
  if (chain) {
    // Exactly two neighbours: the two empty slots would add -0, which
    // changes no sum, so they are not read.
    int32_t o0, o1;
    LoadPair(&step.o0, o0, o1);
    sum = _mm_add_ps(sum, _mm_mul_ps(half, _mm_sub_ps(_mm_mul_ps(two, q0), _mm_load_ps(pos[o0].v))));
    sum = _mm_add_ps(sum, _mm_mul_ps(half, _mm_sub_ps(_mm_mul_ps(two, q1), _mm_load_ps(pos[o1].v))));
  } else {
    LoadPair(&step.nb[2], n2, n3);
    sum = _mm_add_ps(sum, _mm_load_ps(pos[n2].v));
    sum = _mm_add_ps(sum, _mm_load_ps(pos[n3].v));
    if (more >= 0) {
      LoadPair(wide + more, n0, n1);
      LoadPair(wide + more + 2, n2, n3);
      sum = _mm_add_ps(sum, _mm_load_ps(pos[n0].v));
      sum = _mm_add_ps(sum, _mm_load_ps(pos[n1].v));
      sum = _mm_add_ps(sum, _mm_load_ps(pos[n2].v));
      sum = _mm_add_ps(sum, _mm_load_ps(pos[n3].v));
    }
  }
  __m128 r = _mm_div_ps(sum, _mm_castsi128_ps(_mm_set1_epi32(weightBits)));
  // std::clamp's choices exactly: max(lo, r) is r < lo ? lo : r, min(hi, r) is hi < r ? hi : r.
  // The two unused lanes end as the highest x and y: ordinary numbers.
  const __m128 box = _mm_load_ps(bounds[self].v);
  r = _mm_max_ps(box, r);
  r = _mm_min_ps(_mm_movehl_ps(box, box), r);
  _mm_store_ps(pos[self].v, r);
#else
  LoadPair(&step.nb[2], n2, n3);
  float weight;
  std::memcpy(&weight, &weightBits, sizeof weight);
  float* p = pos[self].v;
  float sx = 0.2f * p[0], sy = 0.2f * p[1];
  for (int32_t q : {n0, n1, n2, n3}) sx += pos[q].v[0], sy += pos[q].v[1];
  if (more >= 0)
    for (int k = 0; k < kNarrow; ++k) sx += pos[wide[more + k]].v[0], sy += pos[wide[more + k]].v[1];
  if (chain)
    for (auto [q, o] : {std::pair(step.nb[0], step.o0), std::pair(step.nb[1], step.o1)}) {
      sx += 0.5f * (2.0f * pos[q].v[0] - pos[o].v[0]);
      sy += 0.5f * (2.0f * pos[q].v[1] - pos[o].v[1]);
    }
  const float* box = bounds[self].v;
  p[0] = std::clamp(sx / weight, box[0], box[2]);
  p[1] = std::clamp(sy / weight, box[1], box[3]);
#endif
}

struct TRelaxArgs {
  const int32_t* wide;
  TPair* pos;
  const TPair* bounds;
};

// Time steps [from, to) of `m` overlapping passes, pass c `lag` steps behind
// pass c - 1; steps outside the stroke are left out.
void RunEdge(const TRelaxStep* steps, size_t n, size_t lag, size_t m, size_t from, size_t to, const TRelaxArgs& a) {
  for (size_t t = from; t < to; ++t)
    for (size_t c = 0; c < m && t >= c * lag; ++c)
      if (const size_t k = t - c * lag; k < n) Relax(steps[k], a.wide, a.pos, a.bounds);
}

// `M` passes over one stroke's steps at once. The middle, where every pass
// has a step, runs without tests.
template <size_t M>
void RunPasses(const TRelaxStep* steps, size_t n, size_t lag, const TRelaxArgs& a) {
  const size_t span = n + (M - 1) * lag, head = (M - 1) * lag;
  if (n <= head) {
    RunEdge(steps, n, lag, M, 0, span, a);
    return;
  }
  RunEdge(steps, n, lag, M, 0, head, a);
  for (size_t t = head; t < n; ++t)
    [&]<size_t... C>(std::index_sequence<C...>) {
      (Relax(steps[t - C * lag], a.wide, a.pos, a.bounds), ...);
    }(std::make_index_sequence<M>{});
  RunEdge(steps, n, lag, M, n, span, a);
}

// `passes` passes over one stroke's steps. A step reads only points at most
// `lag` - 1 steps away, so several passes run at once, each `lag` steps
// behind the one before: a step still reads what the pass-by-pass order
// gives it (this pass's values before it, the last pass's after it), and the
// passes' updates overlap in the processor instead of waiting on each other.
// Without a lag (a point twice in the list) the passes run one by one.
void RunGroup(const TRelaxStep* steps, size_t n, size_t lag, int passes, const TRelaxArgs& a) {
  if (lag == 0) {
    for (int i = 0; i < passes; ++i)
      for (size_t k = 0; k < n; ++k) Relax(steps[k], a.wide, a.pos, a.bounds);
    return;
  }
  int done = 0;
  for (; passes - done >= kInterleavedPasses; done += kInterleavedPasses)
    RunPasses<size_t(kInterleavedPasses)>(steps, n, lag, a);
  if (const size_t m = size_t(passes - done); m > 0) RunEdge(steps, n, lag, m, 0, n + (m - 1) * lag, a);
}

// Every point record a step reads besides its own (the -0 record left out).
template <class Fn>
void ForEachRead(const TRelaxStep& s, const int32_t* wide, size_t records, Fn&& fn) {
  auto read = [&](int32_t point) {
    if (size_t(point) < records) fn(point);
  };
  for (int32_t q : s.nb) read(q);
  if (s.wide >= 0)
    for (int j = 0; j < kNarrow; ++j) read(wide[s.wide + j]);
  if (s.chain) read(s.o0), read(s.o1);
}

// How far apart in the order of steps [first, last) a step and the points it
// reads lie; `at` gives each of their points' place.
size_t Reach(const TRelaxLayout& L, size_t first, size_t last, const std::vector<int64_t>& at) {
  size_t reach = 0;
  for (size_t k = first; k < last; ++k)
    ForEachRead(L.steps[k], L.wide.data(), at.size(), [&](int32_t point) {
      if (const int64_t a = at[size_t(point)]; a >= 0) reach = std::max(reach, size_t(std::abs(a - int64_t(k))));
    });
  return reach;
}

// Puts steps [first, last) in an order of the same results: two steps whose
// order matters (one writes a point the other reads) keep it. A step's level
// lies above the levels of all such steps before it in the list; the steps
// go level by level, in list order within one. Steps of one level never read
// each other, so their updates overlap in the processor, and a step the list
// gained late (ink of a later scan) moves up beside the points it reads.
// `at` gives each point's place in the list order.
void SortByLevel(TRelaxLayout& L, size_t first, size_t last, const std::vector<int64_t>& at) {
  const size_t n = last - first, records = at.size();
  std::vector<uint32_t> level(n, 0);
  for (size_t k = first; k < last; ++k) {
    uint32_t& mine = level[k - first];
    ForEachRead(L.steps[k], L.wide.data(), records, [&](int32_t point) {
      if (const int64_t a = at[size_t(point)]; a >= 0 && size_t(a) < k)
        mine = std::max(mine, level[size_t(a) - first] + 1);
    });
    ForEachRead(L.steps[k], L.wide.data(), records, [&](int32_t point) {
      if (const int64_t a = at[size_t(point)]; a >= 0 && size_t(a) > k)
        level[size_t(a) - first] = std::max(level[size_t(a) - first], mine + 1);
    });
  }
  std::vector<size_t> start(size_t(*std::max_element(level.begin(), level.end())) + 2, 0);
  for (uint32_t l : level) ++start[l + 1];
  std::partial_sum(start.begin(), start.end(), start.begin());
  std::vector<TRelaxStep> sorted(n);
  for (size_t k = first; k < last; ++k) sorted[start[level[k - first]]++] = L.steps[k];
  std::copy(sorted.begin(), sorted.end(), L.steps.begin() + std::ptrdiff_t(first));
}

// Where the threads of one relaxation end. Each names the pass its next
// chunk ends on before running it; the first to find the stop flag set at a
// check ends them all at the furthest pass named, which every thread still
// reaches, so every stroke gets the same number of passes.
class TPassCount {
 public:
  TPassCount(int passes, int chunkPasses, size_t threads, const TThreadSafeBoolean* stop)
      : FPasses(passes), FChunk(chunkPasses), FStop(stop), FNamed(threads, 0) {}
  // Thread `t` has run `done` passes: how many it runs next, 0 when it ends.
  int Next(size_t t, int done) {
    std::scoped_lock hold(FLock);
    if (FStoppedAt == 0 && FStop && done > 0 && done % kStopCheckPasses == 0 && FStop->Value())
      FStoppedAt = *std::max_element(FNamed.begin(), FNamed.end());
    const int end = FStoppedAt > 0 ? FStoppedAt : FPasses;
    if (done >= end) return 0;
    const int chunk = std::min(FChunk, end - done);
    FNamed[t] = done + chunk;
    return chunk;
  }
  // The pass after which the stop flag was found set, 0 when all ran.
  int StoppedAt() const {
    std::scoped_lock hold(FLock);
    return FStoppedAt;
  }

 private:
  const int FPasses, FChunk;
  const TThreadSafeBoolean* const FStop;
  mutable std::mutex FLock;
  std::vector<int> FNamed;  // per thread: the pass its running chunk ends on
  int FStoppedAt = 0;
};

int32_t Root(std::vector<int32_t>& parent, int32_t a) {
  while (parent[size_t(a)] != a) a = parent[size_t(a)] = parent[size_t(parent[size_t(a)])];
  return a;
}

}  // namespace

int TSmoothData::RelaxPasses(int passes, const TThreadSafeBoolean* stop) {
  if (passes <= 0) return 0;
  TRelaxLayout L;
  const size_t records = FPoints.size();
  const int32_t negZero = int32_t(records);
  L.pos.resize(records + 1), L.bounds.resize(records);
  for (size_t r = 0; r < records; ++r) {
    const TPointInfo& p = FPoints[r];
    L.pos[r].v[0] = p.xr, L.pos[r].v[1] = p.yr;
    L.bounds[r].v[0] = p.xi - kRelaxMaxMove, L.bounds[r].v[1] = p.yi - kRelaxMaxMove;
    L.bounds[r].v[2] = p.xi + kRelaxMaxMove, L.bounds[r].v[3] = p.yi + kRelaxMaxMove;
  }
  for (float& v : L.pos[size_t(negZero)].v) v = -0.0f;
  // The steps in list order; a point with fewer than two neighbours keeps its place.
  std::vector<TRelaxStep> ordered;
  std::vector<int32_t> parent(records);
  std::iota(parent.begin(), parent.end(), 0);
  for (int32_t index : FPointInfoList) {
    const TPointInfo& p = FPoints[size_t(index)];
    if (p.NeighboursCount < 2) continue;
    TRelaxStep s;
    s.self = index;
    std::fill(std::begin(s.nb), std::end(s.nb), negZero);
    if (p.NeighboursCount > kNarrow) {
      s.wide = int32_t(L.wide.size());
      L.wide.insert(L.wide.end(), size_t(kNarrow), negZero);
    }
    float weight = 0.2f;
    for (int32_t k = 0; k < p.NeighboursCount; ++k) {
      const int32_t q = p.Neighbours[size_t(k)];
      if (k < kNarrow) s.nb[k] = q;
      else L.wide[size_t(s.wide + k - kNarrow)] = q;
      weight += 1.0f;
      parent[size_t(Root(parent, q))] = Root(parent, index);
    }
    if (p.NeighboursCount == 2) {
      const TPointInfo& q0 = FPoints[size_t(p.Neighbours[0])];
      const TPointInfo& q1 = FPoints[size_t(p.Neighbours[1])];
      if (q0.NeighboursCount == 2 && q1.NeighboursCount == 2) {
        s.chain = 1;
        s.o0 = q0.Neighbours[0] == index ? q0.Neighbours[1] : q0.Neighbours[0];
        s.o1 = q1.Neighbours[0] == index ? q1.Neighbours[1] : q1.Neighbours[0];
        weight += 0.5f;
        weight += 0.5f;
      }
    }
    s.weight = weight;
    ordered.push_back(s);
  }
  // Strokes: points linked directly or through a neighbour (the chain term's
  // reach) share a root. Each keeps its steps in list order.
  std::vector<int32_t> groupOf(records, -1);
  std::vector<size_t> groupSize;
  for (const TRelaxStep& s : ordered) {
    int32_t& g = groupOf[size_t(Root(parent, s.self))];
    if (g < 0) g = int32_t(groupSize.size()), groupSize.push_back(0);
    ++groupSize[size_t(g)];
  }
  std::vector<size_t> next(groupSize.size());
  for (size_t g = 0, at = 0; g < groupSize.size(); at += groupSize[g], ++g) {
    next[g] = at;
    L.groups.emplace_back(at, at + groupSize[g]);
  }
  L.steps.resize(ordered.size());
  for (const TRelaxStep& s : ordered) L.steps[next[size_t(groupOf[size_t(Root(parent, s.self))])]++] = s;

  // Each stroke's order and lag: the list order with overlapping passes where
  // its steps read points close by, else the level order one pass after the
  // other (a point twice in the list keeps the list order).
  {
    std::vector<int64_t> at(records, -1);
    for (size_t g = 0; g < L.groups.size(); ++g) {
      const size_t first = L.groups[g].first, last = L.groups[g].second;
      bool twice = false;
      for (size_t k = first; k < last; ++k) {
        int64_t& a = at[size_t(L.steps[k].self)];
        twice |= a >= 0;
        a = int64_t(k);
      }
      size_t lag = 0;
      if (!twice) {
        lag = Reach(L, first, last, at) + 1;
        if (lag * (kInterleavedPasses - 1) >= last - first) {
          SortByLevel(L, first, last, at);
          lag = 0;
        }
      }
      L.lags.push_back(lag);
    }
  }

  // Largest strokes first, each to the least loaded thread.
  unsigned threads = 1;
  if (L.steps.size() >= kParallelMinimum)
    threads = std::max(1u, std::min({std::thread::hardware_concurrency(), kMaxThreads, unsigned(L.groups.size())}));
  std::vector<std::vector<size_t>> share(threads);
  {
    std::vector<size_t> bySize(L.groups.size());
    std::iota(bySize.begin(), bySize.end(), size_t{0});
    std::stable_sort(bySize.begin(), bySize.end(), [&](size_t a, size_t b) { return groupSize[a] > groupSize[b]; });
    std::vector<size_t> load(threads, 0);
    for (size_t g : bySize) {
      const size_t t = size_t(std::min_element(load.begin(), load.end()) - load.begin());
      share[t].push_back(g);
      load[t] += groupSize[g];
    }
  }

  // Chunks of passes between two stop checks; without a stop flag one chunk.
  // The threads' strokes never read each other, so each runs its own share
  // to the end; only the pass count they stop at is shared.
  TPassCount count(passes, stop ? kStopCheckPasses : passes, threads, stop);
  const TRelaxArgs args{L.wide.data(), L.pos.data(), L.bounds.data()};
  auto run = [&](size_t t, const std::vector<size_t>& mine) {
    int done = 0;
    while (const int chunk = count.Next(t, done)) {
      for (size_t g : mine)
        RunGroup(L.steps.data() + L.groups[g].first, L.groups[g].second - L.groups[g].first, L.lags[g], chunk, args);
      done += chunk;
    }
  };
  // A share whose thread could not be made is run by this one.
  std::vector<std::thread> workers;
  std::vector<size_t> mine = share[0];
  try {
    for (size_t t = 1; t < threads; ++t) workers.emplace_back(run, t, std::cref(share[t]));
  } catch (...) {
    for (size_t t = workers.size() + 1; t < threads; ++t) mine.insert(mine.end(), share[t].begin(), share[t].end());
  }
  run(0, mine);
  for (std::thread& w : workers) w.join();

  for (size_t r = 0; r < records; ++r) FPoints[r].xr = L.pos[r].v[0], FPoints[r].yr = L.pos[r].v[1];
  return count.StoppedAt();
}

}  // namespace pvpad
