// The scanning machinery of the filters: a filter reads one source plane through its access table
// and writes every pixel of one output plane, rows outer, columns inner.
//
// Source rows are cached per centre row as padded copies: entry i of a cached row is source column
// i for i in -kGuard .. width + kGuard - 1, read through the access table, so the border columns
// repeat the edge exactly as the table's guard entries do. The row loops of the filters then run
// over plain arrays (the compiler vectorises them) and never test a border.
#pragma once

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "ZLCImg.h"
#include "base/CpuDispatch.h"

// The row loops are compiled twice: for the build's baseline and for AVX2 (256-bit registers),
// chosen once per plane by what the processor has (base/CpuDispatch.h). The row code is the same
// source, so both forms give the same bytes.
// Row code that must be compiled into each form of the loop that calls it.
#define ZLBSCAN_ROW_INLINE __attribute__((always_inline)) inline

namespace zlbScan {

// Off: the baseline forms run even where AVX2 or SSE4.2 is present (tests compare the forms).
inline std::atomic<bool>& Avx2Allowed() {
    static std::atomic<bool> allowed{true};
    return allowed;
}

// True when the AVX2 form of the row loops is to run.
inline bool UseAvx2() {
#if VARNO_AVX2_DISPATCH
    return Varno::Cpu::HasAvx2() && Avx2Allowed().load(std::memory_order_relaxed);
#else
    return false;
#endif
}

// One plane: pixel (x, y) is the byte at base + table[x].xOffset + table[y].yOffset.
template <class T>
struct plane_t {
    T* base = nullptr;
    const ZLCAccessEntry* table = nullptr;  // valid for -8 .. max(width, height) + 7
    int32_t width = 0;
    int32_t height = 0;

    T* row(int32_t y) const { return base + table[y].yOffset; }
    T& at(int32_t x, int32_t y) const { return base[table[x].xOffset + table[y].yOffset]; }
    // True when a row's pixels follow each other (xOffset of x is x), as in every 8-bit plane of
    // the image library; other layouts are read and written pixel by pixel through the table.
    bool contiguous() const {
        for (int32_t x = 0; x < width; ++x)
            if (table[x].xOffset != x) return false;
        return true;
    }
    // The table indices that are safe to use.
    int32_t first_index() const { return -ZLC_ACCESS_GUARD; }
    int32_t last_index() const { return std::max(width, height) + ZLC_ACCESS_GUARD - 1; }
};

// A functor that writes one output plane from the source it was given.
template <class T>
class scanfunctor_unary_t {
public:
    virtual ~scanfunctor_unary_t() = default;
    // Visits every pixel of the output plane once (rows outer) and writes its value.
    virtual void Scan(const plane_t<T>& output) = 0;
};

namespace Functors {

// A filter: a scan functor that is given its source plane first.
template <class T>
class CBasicFilter : public scanfunctor_unary_t<T> {
public:
    // The plane the next Scan reads; borrowed, valid while the source image is held.
    virtual void SetSource(const plane_t<const T>& source) = 0;
};

// A filter that looks at N source rows around a centre row: rows centre - kBefore ...
// centre - kBefore + N - 1. S is the sum type of its kernel.
template <class T, class S, int N>
class CBasicScanningFilter : public CBasicFilter<T> {
    static_assert(sizeof(T) == 1, "planes are read and written as bytes");

public:
    static constexpr int kRows = N;
    static constexpr int kBefore = (N - 1) / 2;
    static constexpr int kGuard = 4;  // padding columns on each side of a cached row
    static constexpr int32_t kNoRow = INT32_MIN;

    void SetSource(const plane_t<const T>& source) override {
        source_ = source;
        contiguous_ = source.contiguous();
        stride_ = static_cast<size_t>(source.width) + 2 * kGuard;
        storage_.assign(stride_ * N, T());
        for (int k = 0; k < N; ++k) rows_[k] = storage_.data() + k * stride_ + kGuard;
        centre_ = kNoRow;
    }

protected:
    // The cached rows for a centre row. Rows still needed after a step of 1 ... N-1 are kept;
    // only the new ones are read.
    const T* const* Rows(int32_t centre) {
        int64_t step = static_cast<int64_t>(centre) - centre_;
        if (centre_ != kNoRow && step == 0) return rows_;
        if (centre_ != kNoRow && step > 0 && step < N) {
            const int d = static_cast<int>(step);
            std::rotate(rows_, rows_ + d, rows_ + N);
            for (int k = N - d; k < N; ++k) FillRow(rows_[k], centre - kBefore + k);
        } else if (centre_ != kNoRow && step < 0 && -step < N) {
            const int d = static_cast<int>(-step);
            std::rotate(rows_, rows_ + N - d, rows_ + N);
            for (int k = 0; k < d; ++k) FillRow(rows_[k], centre - kBefore + k);
        } else {
            for (int k = 0; k < N; ++k) FillRow(rows_[k], centre - kBefore + k);
        }
        centre_ = centre;
        return rows_;
    }

    // Checks once per plane that every row and column the scan will reach lies within the guard
    // entries of the source table and the padding of the cached rows.
    void CheckReach(int32_t firstCentre, int32_t lastCentre, int32_t firstColumn, int32_t lastColumn) const {
        const int64_t top = static_cast<int64_t>(firstCentre) - kBefore;
        const int64_t bottom = static_cast<int64_t>(lastCentre) - kBefore + N - 1;
        if (top < source_.first_index() || bottom > source_.last_index() || firstColumn < -kGuard ||
            static_cast<int64_t>(lastColumn) > static_cast<int64_t>(source_.width) + kGuard - 1)
            throw std::out_of_range("access outside the image");
    }

    const plane_t<const T>& Source() const { return source_; }

private:
    void FillRow(T* dst, int32_t y) {
        const T* r = source_.row(y);
        const ZLCAccessEntry* t = source_.table;
        const int32_t w = source_.width;
        if (contiguous_) {
            std::memcpy(dst, r, static_cast<size_t>(w));
        } else {
            for (int32_t x = 0; x < w; ++x) dst[x] = r[t[x].xOffset];
        }
        for (int32_t g = 1; g <= kGuard; ++g) {
            dst[-g] = r[t[-g].xOffset];
            dst[w - 1 + g] = r[t[w - 1 + g].xOffset];
        }
    }

    plane_t<const T> source_;
    bool contiguous_ = false;
    size_t stride_ = 0;
    std::vector<T> storage_;
    T* rows_[N] = {};
    int32_t centre_ = kNoRow;
};

// The plane loop shared by the concrete filters. Derived supplies:
//   static int32_t CentreRow(int32_t y);          centre source row of output row y
//   static constexpr int kColumnScale;            1, or 2 for the pyramids
//   static constexpr int kFirstColumn, kLastColumn; reach of output column x: kColumnScale * x + ...
//   void FilterRow(const T* const* rows, T* out, int32_t width);
template <class Derived, class T, class S, int N>
class CScanningFilterT : public CBasicScanningFilter<T, S, N> {
public:
    void Scan(const plane_t<T>& output) final {
        const int32_t w = output.width, h = output.height;
        if (w <= 0 || h <= 0) return;
        this->CheckReach(Derived::CentreRow(0), Derived::CentreRow(h - 1), Derived::kFirstColumn,
                         Derived::kColumnScale * (w - 1) + Derived::kLastColumn);
        const bool direct = output.contiguous();
        std::vector<T> line(direct ? 0 : static_cast<size_t>(w));
        if (UseAvx2())
            ScanAvx2(output, direct, line.data());
        else
            ScanBaseline(output, direct, line.data());
    }

    static int32_t CentreRow(int32_t y) { return y; }
    static constexpr int kColumnScale = 1;

private:
    ZLBSCAN_ROW_INLINE void ScanRows(const plane_t<T>& output, bool direct, T* line) {
        const int32_t w = output.width, h = output.height;
        Derived& self = static_cast<Derived&>(*this);
        for (int32_t y = 0; y < h; ++y) {
            const T* const* rows = this->Rows(Derived::CentreRow(y));
            T* dst = direct ? output.row(y) : line;
            self.FilterRow(rows, dst, w);
            if (!direct) {
                T* r = output.row(y);
                for (int32_t x = 0; x < w; ++x) r[output.table[x].xOffset] = line[x];
            }
        }
    }
    __attribute__((noinline)) void ScanBaseline(const plane_t<T>& output, bool direct, T* line) {
        ScanRows(output, direct, line);
    }
    __attribute__((noinline)) VARNO_TARGET_AVX2 void ScanAvx2(const plane_t<T>& output, bool direct, T* line) {
        ScanRows(output, direct, line);
    }
};

}  // namespace Functors
}  // namespace zlbScan
