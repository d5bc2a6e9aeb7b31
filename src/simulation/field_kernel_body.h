// The field pass for one instruction set. Included only by the kernels'
// own translation units, each of which names its lanes class (lanes_*.h: a
// register of N doubles with Load, Store, Add, Max, Min, Set; and where the
// instruction set has masked loads and stores, Partial with Mask, LoadPart,
// StorePart, MaxPart and MinPart for the last values of a row). Everything
// here has internal linkage, so code built for one instruction set never
// stands in for another's.
#pragma once
#include "simulation/field_kernels.h"

namespace {

constexpr double kFieldMaxStart = 0.1;
constexpr double kFieldMinStart = 99999999999.0;

// The rule of a field update's bounds: a value counts when it is greater
// (smaller); NaN never does. Max(v, m) of every instruction set keeps m when
// v is NaN, so the lanes follow the same rule.
inline double MaxOf(double value, double bound) { return value > bound ? value : bound; }
inline double MinOf(double value, double bound) { return value < bound ? value : bound; }

template <class L>
struct TBoundsLanes {
  typename L::Reg High0 = L::Set(kFieldMaxStart), High1 = High0;
  typename L::Reg Low0 = L::Set(kFieldMinStart), Low1 = Low0;
  double High = kFieldMaxStart, Low = kFieldMinStart;  // of the values taken one at a time

  void Add0(typename L::Reg v) {
    High0 = L::Max(v, High0);
    Low0 = L::Min(v, Low0);
  }
  void Add1(typename L::Reg v) {
    High1 = L::Max(v, High1);
    Low1 = L::Min(v, Low1);
  }
  template <class M>
  void AddPart(typename L::Reg v, M mask) {
    High0 = L::MaxPart(v, High0, mask);
    Low0 = L::MinPart(v, Low0, mask);
  }
  void AddOne(double v) {
    High = MaxOf(v, High);
    Low = MinOf(v, Low);
  }
  // The bounds of every value seen: the order does not matter for them.
  void Finish(double& high, double& low) const {
    double lanes[2 * L::N];
    L::Store(lanes, L::Max(High0, High1));
    L::Store(lanes + L::N, L::Min(Low0, Low1));
    high = High;
    low = Low;
    for (int n = 0; n < L::N; ++n) {
      high = MaxOf(lanes[n], high);
      low = MinOf(lanes[L::N + n], low);
    }
  }
};

// The bounds a pass finds: none, those of the field after its last update,
// or those too of the field before it.
enum class TPassBounds { None, Last, LastAndBefore };

template <class L, int K, TPassBounds Bounds>
void AdvanceFieldLanes(TFieldPass& pass) {
  constexpr int N = L::N;
  TBoundsLanes<L> after, before;
  const int32_t columns = pass.Columns;
  for (int32_t i = 0; i < pass.Rows; ++i) {
    double* values = pass.Field + static_cast<long>(i) * columns;
    const double* inc[K];
    for (int k = 0; k < K; ++k) inc[k] = pass.Increment + pass.RowRuns[k][i] + pass.Shift[k];
    int32_t j = 0;
    for (; j + 2 * N <= columns; j += 2 * N) {
      typename L::Reg a = L::Load(values + j), b = L::Load(values + j + N);
      for (int k = 0; k + 1 < K; ++k) {
        a = L::Add(a, L::Load(inc[k] + j));
        b = L::Add(b, L::Load(inc[k] + j + N));
      }
      if constexpr (Bounds == TPassBounds::LastAndBefore) {
        before.Add0(a);
        before.Add1(b);
      }
      a = L::Add(a, L::Load(inc[K - 1] + j));
      b = L::Add(b, L::Load(inc[K - 1] + j + N));
      L::Store(values + j, a);
      L::Store(values + j + N, b);
      if constexpr (Bounds != TPassBounds::None) after.Add0(a);
      if constexpr (Bounds != TPassBounds::None) after.Add1(b);
    }
    for (; j + N <= columns; j += N) {
      typename L::Reg a = L::Load(values + j);
      for (int k = 0; k + 1 < K; ++k) a = L::Add(a, L::Load(inc[k] + j));
      if constexpr (Bounds == TPassBounds::LastAndBefore) before.Add0(a);
      a = L::Add(a, L::Load(inc[K - 1] + j));
      L::Store(values + j, a);
      if constexpr (Bounds != TPassBounds::None) after.Add0(a);
    }
    if constexpr (L::Partial) {
      // The last values of the row in masked lanes: nothing beyond them is
      // read, written or counted.
      if (j < columns) {
        const auto mask = L::Mask(columns - j);
        typename L::Reg a = L::LoadPart(values + j, mask);
        for (int k = 0; k + 1 < K; ++k) a = L::Add(a, L::LoadPart(inc[k] + j, mask));
        if constexpr (Bounds == TPassBounds::LastAndBefore) before.AddPart(a, mask);
        a = L::Add(a, L::LoadPart(inc[K - 1] + j, mask));
        L::StorePart(values + j, a, mask);
        if constexpr (Bounds != TPassBounds::None) after.AddPart(a, mask);
        j = columns;
      }
    }
    for (; j < columns; ++j) {
      double v = values[j];
      for (int k = 0; k + 1 < K; ++k) v += inc[k][j];
      if constexpr (Bounds == TPassBounds::LastAndBefore) before.AddOne(v);
      v += inc[K - 1][j];
      values[j] = v;
      if constexpr (Bounds != TPassBounds::None) after.AddOne(v);
    }
  }
  if constexpr (Bounds != TPassBounds::None) after.Finish(pass.Max, pass.Min);
  if constexpr (Bounds == TPassBounds::LastAndBefore) before.Finish(pass.BeforeMax, pass.BeforeMin);
}

template <class L, int K>
void AdvanceFieldSteps(TFieldPass& pass) {
  if (pass.WantBefore)
    AdvanceFieldLanes<L, K, TPassBounds::LastAndBefore>(pass);
  else if (pass.WantBounds)
    AdvanceFieldLanes<L, K, TPassBounds::Last>(pass);
  else
    AdvanceFieldLanes<L, K, TPassBounds::None>(pass);
}

template <class L>
void AdvanceFieldWith(TFieldPass& pass) {
  switch (pass.Steps) {
    case 1: AdvanceFieldSteps<L, 1>(pass); break;
    case 2: AdvanceFieldSteps<L, 2>(pass); break;
    case 3: AdvanceFieldSteps<L, 3>(pass); break;
    case 4: AdvanceFieldSteps<L, 4>(pass); break;
    case 5: AdvanceFieldSteps<L, 5>(pass); break;
    case 6: AdvanceFieldSteps<L, 6>(pass); break;
    case 7: AdvanceFieldSteps<L, 7>(pass); break;
    default: AdvanceFieldSteps<L, 8>(pass); break;
  }
}

}  // namespace

#define PATH_SYSTEM_DEFINE_FIELD_KERNEL(Isa, Lanes) \
  void AdvanceField##Isa(TFieldPass& pass) { AdvanceFieldWith<Lanes>(pass); }
