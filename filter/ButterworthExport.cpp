// The ButterWorth export: a recursive low-pass along every row (pass A, source into result), then
// along every column of the result (pass B, in place); in high-pass mode pass B writes the source
// minus the low-pass, times the gain, plus the offset.
#include <algorithm>
#include <memory>
#include <vector>

#include "VarnoZLC.h"
#include "filter/Butterworth.h"
#include "filter/ButterworthBytes.h"
#include "filter/FilteredImage.h"
#include "filter/ScanningFilter.h"
#include "frame/ExceptionPolicies.h"
#include "frame/ExportFrame.h"
#include "frame/ImageRef.h"

#if VARNO_AVX2_DISPATCH
#include <immintrin.h>
#endif

namespace {

using namespace Varno::Filter::Butterworth;
using Plane = zlbScan::plane_t<uint8_t>;

constexpr const char* kFunction = "ButterWorth";
constexpr int32_t kInvalidArgument = VARNO_E_INVALIDARG;
constexpr int32_t kFailure = VARNO_E_FAIL;
constexpr int32_t kNotImage = VARNO_E_NOTIMAGE;
constexpr int32_t kNot8Bit = VARNO_E_NOT8BIT;

struct Mode {
    bool highPass;
    int32_t gain;  // 16.16
    int32_t offset;
};

// Pass B works on strips of kStripGroups x kLanes columns: each row's part of a strip is one cache
// line, read and written once instead of once per group of lanes.
constexpr int kStripGroups = 8;

// Buffers of one plane pass, allocated once per call: kStripGroups lane buffers of n samples, and
// two for the forward outputs (the second serves pairs of groups).
struct Work {
    std::vector<int32_t> in, y;
    size_t groupSize;
    bool srcContiguous = false, dstContiguous = false;
    explicit Work(int32_t n)
        : in(static_cast<size_t>(n) * kLanes * kStripGroups), y(static_cast<size_t>(n) * kLanes * 2),
          groupSize(static_cast<size_t>(n) * kLanes) {}
};

// Pass A: kLanes rows at a time, source into result, two such sets at once while 2 kLanes rows
// remain. Blocks of 8 x 8 pixels move at once when both planes have adjacent pixels; the rest goes
// pixel by pixel through the tables.
void RowPass(const Coefficients& c, const Plane& src, const Plane& dst, Work& work) {
    const int32_t w = src.width, h = src.height;
    const ZLCAccessEntry* st = src.table;
    const ZLCAccessEntry* dt = dst.table;
    const bool blocks = work.srcContiguous && work.dstContiguous;
    const int32_t blockEnd = blocks ? w - w % 8 : 0;
    // Rows r0 ... r0 + kLanes - 1 (the last row repeated past the end) into buffer in.
    auto load = [&](int32_t r0, int32_t* in) {
        const uint8_t* rows[kLanes];
        for (int l = 0; l < kLanes; ++l) rows[l] = src.row(std::min(r0 + l, h - 1));
        Bytes::LoadColumns(rows, blockEnd, in);
        for (int32_t i = blockEnd; i < w; ++i) {
            const int64_t xo = st[i].xOffset;
            for (int l = 0; l < kLanes; ++l) in[i * kLanes + l] = rows[l][xo] * 128;
        }
    };
    auto store = [&](int32_t r0, const int32_t* in) {
        const int lanes = std::min(kLanes, h - r0);
        int32_t first = 0;
        if (lanes == kLanes && blocks) {
            uint8_t* out[kLanes];
            for (int l = 0; l < kLanes; ++l) out[l] = dst.row(r0 + l);
            Bytes::StoreColumns(in, blockEnd, out);
            first = blockEnd;
        }
        for (int l = 0; l < lanes; ++l) {
            uint8_t* out = dst.row(r0 + l);
            for (int32_t i = first; i < w; ++i) out[dt[i].xOffset] = LowByte(in[i * kLanes + l]);
        }
    };
    int32_t* const in[2] = {work.in.data(), work.in.data() + work.groupSize};
    int32_t* const ys[2] = {work.y.data(), work.y.data() + work.groupSize};
    int32_t r0 = 0;
    for (; h - r0 >= 2 * kLanes; r0 += 2 * kLanes) {
        load(r0, in[0]);
        load(r0 + kLanes, in[1]);
        ForwardPair(c, in, ys, w);
        BackwardPair(c, ys, in, w);
        store(r0, in[0]);
        store(r0 + kLanes, in[1]);
    }
    for (; r0 < h; r0 += kLanes) {
        load(r0, in[0]);
        Forward(c, in[0], ys[0], w);
        Backward(c, ys[0], in[0], w);
        store(r0, in[0]);
    }
}

#if VARNO_AVX2_DISPATCH
// The high-pass form of one row of a strip in 256-bit registers, as Bytes::StoreRowsHigh for each group:
// v holds the group outputs groupSize apart, s and p the strip's source and result bytes.
VARNO_TARGET_AVX2 void StoreStripRowHighAvx2(const int32_t* v, size_t groupSize, const uint8_t* s, uint8_t* p,
                                               int32_t gain, int32_t offset) {
    const __m256i g = _mm256_set1_epi32(gain);
    const __m256i off = _mm256_set1_epi64x(static_cast<int64_t>(offset) * 65536);
    const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi64x(0xFFFFFF), one = _mm256_set1_epi32(1);
    for (int k = 0; k < kStripGroups; ++k) {
        const __m256i out = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + k * groupSize));
        // (out + 64) >> 7 without overflow.
        const __m256i low =
            _mm256_add_epi32(_mm256_srai_epi32(out, 7), _mm256_and_si256(_mm256_srai_epi32(out, 6), one));
        const __m256i src =
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + k * kLanes)));
        const __m256i d = _mm256_sub_epi32(src, low);
        __m256i t[2] = {_mm256_add_epi64(_mm256_mul_epi32(d, g), off),
                        _mm256_add_epi64(_mm256_mul_epi32(_mm256_srli_epi64(d, 32), g), off)};
        for (__m256i& e : t) {  // clamp(floor(e / 65536), 0, 255)
            e = _mm256_blendv_epi8(e, zero, _mm256_cmpgt_epi64(zero, e));
            e = _mm256_blendv_epi8(e, top, _mm256_cmpgt_epi64(e, top));
            e = _mm256_srli_epi64(e, 16);
        }
        const __m256i both = _mm256_or_si256(t[0], _mm256_slli_epi64(t[1], 32));  // lanes in order
        const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(both), _mm256_extracti128_si256(both, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + k * kLanes), _mm_packus_epi16(words, words));
    }
}
#endif

// Pass B: kLanes columns at a time, in place in the result; whole rows of 8 lanes move at once when
// the result's pixels are adjacent.
void ColumnPass(const Coefficients& c, const Plane& src, const Plane& dst, Work& work, const Mode& mode) {
    const int32_t w = dst.width, h = dst.height;
    const ZLCAccessEntry* st = src.table;
    const ZLCAccessEntry* dt = dst.table;
    int32_t* in = work.in.data();
    int32_t c0 = 0;
    // Whole strips of adjacent pixels.
    if (work.dstContiguous && (!mode.highPass || work.srcContiguous)) {
        constexpr int32_t kStrip = kStripGroups * kLanes;
        [[maybe_unused]] const bool avx2 = zlbScan::UseAvx2();
        for (; c0 + kStrip <= w; c0 += kStrip) {
            for (int32_t i = 0; i < h; ++i) Bytes::LoadRows(dst.row(i) + c0, kStripGroups, work.groupSize, in + i * kLanes);
            static_assert(kStripGroups % 2 == 0);
            for (int g = 0; g < kStripGroups; g += 2) {
                int32_t* const groups[2] = {in + g * work.groupSize, in + (g + 1) * work.groupSize};
                int32_t* const ys[2] = {work.y.data(), work.y.data() + work.groupSize};
                ForwardPair(c, groups, ys, h);
                BackwardPair(c, ys, groups, h);
            }
            for (int32_t i = 0; i < h; ++i) {
                uint8_t* r = dst.row(i) + c0;
#if VARNO_AVX2_DISPATCH
                if (mode.highPass && avx2) {
                    StoreStripRowHighAvx2(in + i * kLanes, work.groupSize, src.row(i) + c0, r, mode.gain, mode.offset);
                    continue;
                }
#endif
                const int32_t* v = in + i * kLanes;
                if (mode.highPass)
                    Bytes::StoreRowsHigh(v, work.groupSize, kStripGroups, src.row(i) + c0, r, mode.gain, mode.offset);
                else
                    Bytes::StoreRows(v, work.groupSize, kStripGroups, r);
            }
        }
    }
    for (; c0 < w; c0 += kLanes) {
        const int lanes = std::min(kLanes, w - c0);
        const bool whole = work.dstContiguous && lanes == kLanes;
        if (whole) {
            for (int32_t i = 0; i < h; ++i) Bytes::LoadRows(dst.row(i) + c0, 1, 0, in + i * kLanes);
        } else {
            int64_t cols[kLanes];
            for (int l = 0; l < kLanes; ++l) cols[l] = dt[std::min(c0 + l, w - 1)].xOffset;
            for (int32_t i = 0; i < h; ++i) {
                const uint8_t* r = dst.row(i);
                for (int l = 0; l < kLanes; ++l) in[i * kLanes + l] = r[cols[l]] * 128;
            }
        }
        Forward(c, in, work.y.data(), h);
        Backward(c, work.y.data(), in, h);
        for (int32_t i = 0; i < h; ++i) {
            uint8_t* r = dst.row(i);
            const int32_t* v = in + i * kLanes;
            if (!mode.highPass) {
                if (whole) {
                    Bytes::StoreRows(v, 0, 1, r + c0);
                } else {
                    for (int l = 0; l < lanes; ++l) r[dt[c0 + l].xOffset] = LowByte(v[l]);
                }
            } else if (whole && work.srcContiguous) {
                Bytes::StoreRowsHigh(v, 0, 1, src.row(i) + c0, r + c0, mode.gain, mode.offset);
            } else {
                const uint8_t* s = src.row(i);
                for (int l = 0; l < lanes; ++l)
                    r[dt[c0 + l].xOffset] = HighByte(v[l], s[st[c0 + l].xOffset], mode.gain, mode.offset);
            }
        }
    }
}

}  // namespace

extern "C" int32_t ButterWorth(IMG image, uint16_t highPass, double gain, int32_t offset, int32_t order, double k,
                               IMG* out) {
    return Varno::Frame::Export(kFunction, int32_t{0}, {kFailure, nullptr}, [&]() -> int32_t {
        return Varno::Frame::MemoryReported([&] {
            if (!IsImage(image)) Varno::Frame::FailCode(kNotImage);
            if (!ImageIs8Bit(image)) Varno::Frame::FailCode(kNot8Bit);
            if (order != 1 && order != 2) Varno::Frame::FailCode(kInvalidArgument);
            Coefficients c;
            if (MakeCoefficients(order, k, c) != CoefficientStatus::Ok) Varno::Frame::FailCode(kInvalidArgument);
            Mode mode{highPass != 0, 0, offset};
            if (mode.highPass && !RoundToInt32(gain * 65536.0, mode.gain)) Varno::Frame::FailCode(kInvalidArgument);
            if (!out) Varno::Frame::FailCode(kInvalidArgument);

            // Every pixel of each output plane is written, rows first, then columns in place.
            std::unique_ptr<Work> work;
            Varno::Filter::OutputShape shape;
            shape.copyCoordinateSystem = false;
            IMG result = Varno::Filter::CreateOutputImage(image, kFunction, shape, [&](const Plane& s, const Plane& d) {
                if (!work) work = std::make_unique<Work>(std::max(s.width, s.height));
                work->srcContiguous = s.contiguous();
                work->dstContiguous = d.contiguous();
                RowPass(c, s, d, *work);
                ColumnPass(c, s, d, *work, mode);
            });
            *out = result;
            return 1;
        });
    });
}
