// The relaxation passes of a complete smoothing, laid out for speed: relaxed
// positions packed as (x, y) pairs, the relaxing points of the list with
// everything they read, strokes that never read each other on separate
// threads. Every operation is the one RelaxPass does, in its order, so the
// results are the same to the bit.
#include <algorithm>
#include <barrier>
#include <cstdlib>
#include <latch>
#include <numeric>
#include <optional>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "base/ThreadSafe.h"
#include "record/SmoothData.h"

namespace pvpad {
namespace {

constexpr float kMaxMove = 1.5f;
constexpr int kStopCheckPasses = 5;
constexpr int kInterleavedPasses = 3;  // more overlap than this measured slower
// Below this many relaxing points one thread does it all.
constexpr size_t kParallelMinimum = 2000;
constexpr unsigned kMaxThreads = 8;

// x, y and two unused lanes.
struct alignas(16) TPair {
  float v[4] = {0, 0, 0, 0};
};

// One relaxing point of the list and what its update reads.
struct TRelaxStep {
  int32_t self = 0;
  int32_t firstNeighbour = 0, neighbourCount = 0;
  int32_t q0 = -1, o0 = -1, q1 = -1, o1 = -1;  // the chain term's points; -1 without it
  float weight = 0;
};

struct TRelaxLayout {
  std::vector<TPair> pos, lo, hi;  // per point record
  std::vector<TRelaxStep> steps;   // grouped by stroke, list order within one
  std::vector<int32_t> neighbours;
  std::vector<std::pair<size_t, size_t>> groups;  // ranges of steps
  std::vector<size_t> lags;                       // per group; 0: passes one by one
};

inline void Relax(const TRelaxStep& step, const int32_t* nb, TPair* pos, const TPair* lo, const TPair* hi) {
#if defined(__SSE2__)
  const __m128 fifth = _mm_set1_ps(0.2f), two = _mm_set1_ps(2.0f), half = _mm_set1_ps(0.5f);
  __m128 sum = _mm_mul_ps(fifth, _mm_load_ps(pos[step.self].v));
  const int32_t* n = nb + step.firstNeighbour;
  for (int32_t k = 0; k < step.neighbourCount; ++k) sum = _mm_add_ps(sum, _mm_load_ps(pos[n[k]].v));
  if (step.q0 >= 0) {
    sum = _mm_add_ps(sum, _mm_mul_ps(half, _mm_sub_ps(_mm_mul_ps(two, _mm_load_ps(pos[step.q0].v)),
                                                      _mm_load_ps(pos[step.o0].v))));
    sum = _mm_add_ps(sum, _mm_mul_ps(half, _mm_sub_ps(_mm_mul_ps(two, _mm_load_ps(pos[step.q1].v)),
                                                      _mm_load_ps(pos[step.o1].v))));
  }
  __m128 r = _mm_div_ps(sum, _mm_set1_ps(step.weight));
  // std::clamp's choices exactly: max(lo, r) is r < lo ? lo : r, min(hi, r) is hi < r ? hi : r.
  r = _mm_max_ps(_mm_load_ps(lo[step.self].v), r);
  r = _mm_min_ps(_mm_load_ps(hi[step.self].v), r);
  _mm_store_ps(pos[step.self].v, r);
#else
  float* p = pos[step.self].v;
  float sx = 0.2f * p[0], sy = 0.2f * p[1];
  const int32_t* n = nb + step.firstNeighbour;
  for (int32_t k = 0; k < step.neighbourCount; ++k) sx += pos[n[k]].v[0], sy += pos[n[k]].v[1];
  if (step.q0 >= 0)
    for (auto [q, o] : {std::pair(step.q0, step.o0), std::pair(step.q1, step.o1)}) {
      sx += 0.5f * (2.0f * pos[q].v[0] - pos[o].v[0]);
      sy += 0.5f * (2.0f * pos[q].v[1] - pos[o].v[1]);
    }
  p[0] = std::clamp(sx / step.weight, lo[step.self].v[0], hi[step.self].v[0]);
  p[1] = std::clamp(sy / step.weight, lo[step.self].v[1], hi[step.self].v[1]);
#endif
}

// `passes` passes over one stroke's steps. A step reads only points at most
// `lag` - 1 steps away, so up to three passes run at once, each `lag` steps
// behind the one before: a step still reads what the pass-by-pass order
// gives it (this pass's values before it, the last pass's after it), and the
// passes' updates overlap in the processor instead of waiting on each other.
// Without a lag (a point twice in the list) the passes run one by one.
void RunGroup(const TRelaxStep* steps, size_t n, size_t lag, int passes, const int32_t* nb, TPair* pos,
              const TPair* lo, const TPair* hi) {
  if (lag == 0) {
    for (int i = 0; i < passes; ++i)
      for (size_t k = 0; k < n; ++k) Relax(steps[k], nb, pos, lo, hi);
    return;
  }
  for (int done = 0; done < passes;) {
    const size_t m = size_t(std::min(kInterleavedPasses, passes - done));
    const size_t span = n + (m - 1) * lag;
    for (size_t t = 0; t < span; ++t)
      for (size_t c = 0; c < m && t >= c * lag; ++c)
        if (const size_t k = t - c * lag; k < n) Relax(steps[k], nb, pos, lo, hi);
    done += int(m);
  }
}

int32_t Root(std::vector<int32_t>& parent, int32_t a) {
  while (parent[size_t(a)] != a) a = parent[size_t(a)] = parent[size_t(parent[size_t(a)])];
  return a;
}

}  // namespace

int TSmoothData::RelaxPasses(int passes, const TThreadSafeBoolean* stop) {
  if (passes <= 0) return 0;
  TRelaxLayout L;
  const size_t records = FPoints.size();
  L.pos.resize(records), L.lo.resize(records), L.hi.resize(records);
  for (size_t r = 0; r < records; ++r) {
    const TPointInfo& p = FPoints[r];
    L.pos[r].v[0] = p.xr, L.pos[r].v[1] = p.yr;
    L.lo[r].v[0] = p.xi - kMaxMove, L.lo[r].v[1] = p.yi - kMaxMove;
    L.hi[r].v[0] = p.xi + kMaxMove, L.hi[r].v[1] = p.yi + kMaxMove;
  }
  // The steps in list order; a point with fewer than two neighbours keeps its place.
  std::vector<TRelaxStep> ordered;
  std::vector<int32_t> parent(records);
  std::iota(parent.begin(), parent.end(), 0);
  for (int32_t index : FPointInfoList) {
    const TPointInfo& p = FPoints[size_t(index)];
    if (p.NeighboursCount < 2) continue;
    TRelaxStep s;
    s.self = index;
    s.firstNeighbour = int32_t(L.neighbours.size());
    s.neighbourCount = p.NeighboursCount;
    float weight = 0.2f;
    for (int32_t k = 0; k < p.NeighboursCount; ++k) {
      const int32_t q = p.Neighbours[size_t(k)];
      L.neighbours.push_back(q);
      weight += 1.0f;
      parent[size_t(Root(parent, q))] = Root(parent, index);
    }
    if (p.NeighboursCount == 2) {
      const TPointInfo& q0 = FPoints[size_t(p.Neighbours[0])];
      const TPointInfo& q1 = FPoints[size_t(p.Neighbours[1])];
      if (q0.NeighboursCount == 2 && q1.NeighboursCount == 2) {
        s.q0 = p.Neighbours[0], s.q1 = p.Neighbours[1];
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

  // How far apart in its stroke's order a step and the points it reads lie.
  {
    std::vector<int64_t> at(records, -1);
    for (size_t g = 0; g < L.groups.size(); ++g) {
      size_t reach = 0;
      bool twice = false;
      for (size_t k = L.groups[g].first; k < L.groups[g].second; ++k) {
        int64_t& a = at[size_t(L.steps[k].self)];
        twice |= a >= 0;
        a = int64_t(k);
      }
      for (size_t k = L.groups[g].first; k < L.groups[g].second && !twice; ++k) {
        const TRelaxStep& s = L.steps[k];
        auto read = [&](int32_t point) {
          if (point >= 0 && at[size_t(point)] >= 0) reach = std::max(reach, size_t(std::abs(at[size_t(point)] - int64_t(k))));
        };
        for (int32_t j = 0; j < s.neighbourCount; ++j) read(L.neighbours[size_t(s.firstNeighbour + j)]);
        read(s.o0), read(s.o1);
      }
      L.lags.push_back(twice ? 0 : reach + 1);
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
  const int chunkPasses = stop ? kStopCheckPasses : passes;
  int done = 0, chunk = std::min(chunkPasses, passes), stoppedAt = 0;
  bool halt = false;
  auto runShare = [&](const std::vector<size_t>& mine, int count) {
    for (size_t g : mine)
      RunGroup(L.steps.data() + L.groups[g].first, L.groups[g].second - L.groups[g].first, L.lags[g], count,
               L.neighbours.data(), L.pos.data(), L.lo.data(), L.hi.data());
  };
  auto afterChunk = [&]() noexcept {
    done += chunk;
    if (stop && done % kStopCheckPasses == 0 && stop->Value()) halt = true, stoppedAt = done;
    if (done >= passes) halt = true;
    chunk = std::min(chunkPasses, passes - done);
  };

  if (threads == 1) {
    while (!halt) {
      runShare(share[0], chunk);
      afterChunk();
    }
  } else {
    // Workers start once the barrier knows how many there are; a share whose
    // thread could not be made is run by this one.
    std::latch ready(1);
    std::optional<std::barrier<decltype(afterChunk)>> sync;
    std::vector<std::thread> workers;
    std::vector<size_t> mine = share[0];
    auto work = [&](size_t t) {
      ready.wait();
      while (!halt) {
        runShare(share[t], chunk);
        sync->arrive_and_wait();
      }
    };
    try {
      for (size_t t = 1; t < threads; ++t) workers.emplace_back(work, t);
    } catch (...) {
      for (size_t t = workers.size() + 1; t < threads; ++t) mine.insert(mine.end(), share[t].begin(), share[t].end());
    }
    sync.emplace(std::ptrdiff_t(workers.size() + 1), afterChunk);
    ready.count_down();
    while (!halt) {
      runShare(mine, chunk);
      sync->arrive_and_wait();
    }
    for (std::thread& w : workers) w.join();
  }

  for (size_t r = 0; r < records; ++r) FPoints[r].xr = L.pos[r].v[0], FPoints[r].yr = L.pos[r].v[1];
  return stoppedAt;
}

}  // namespace pvpad
