// The ButterWorth export: a recursive low-pass along every row (pass A, source into result), then
// along every column of the result (pass B, in place); in high-pass mode pass B writes the source
// minus the low-pass, times the gain, plus the offset.
#include <algorithm>
#include <new>
#include <vector>

#include "VarnoZLC.h"
#include "filter/Butterworth.h"
#include "filter/ButterworthBytes.h"
#include "filter/ScanningFilter.h"
#include "frame/ExportFrame.h"
#include "frame/ImageRef.h"

namespace {

using namespace Varno::Filter::Butterworth;
using Plane = zlbScan::plane_t<uint8_t>;

constexpr const char* kFunction = "ButterWorth";
constexpr int32_t kInvalidArgument = static_cast<int32_t>(0x80000002);
constexpr int32_t kFailure = static_cast<int32_t>(0x80000001);
constexpr int32_t kOutOfMemory = static_cast<int32_t>(0x80000005);
constexpr int32_t kNotImage = static_cast<int32_t>(0x80000010);
constexpr int32_t kNot8Bit = static_cast<int32_t>(0x8000001c);

struct Mode {
    bool highPass;
    int32_t gain;  // 16.16
    int32_t offset;
};

Plane PlaneOf(IZLCImage& image, int32_t p) {
    int32_t planes = 0, width = 0, height = 0;
    uint8_t* base = nullptr;
    const ZLCAccessEntry* table = nullptr;
    if (image.GetDimensions(&planes, &width, &height) < 0 || p >= planes || image.GetPlaneAccess(p, &base, &table) < 0 ||
        !base || !table)
        Varno::Frame::FailCode(kFailure, kFunction);
    return Plane{base, table, width, height};
}

// Buffers of one plane pass, allocated once per call.
struct Work {
    std::vector<int32_t> in, y;
    bool srcContiguous = false, dstContiguous = false;
    explicit Work(int32_t n) : in(static_cast<size_t>(n) * kLanes), y(static_cast<size_t>(n) * kLanes) {}
};

// Pass A: kLanes rows at a time, source into result. Blocks of 8 x 8 pixels move at once when
// both planes have adjacent pixels; the rest goes pixel by pixel through the tables.
void RowPass(const Coefficients& c, const Plane& src, const Plane& dst, Work& work) {
    const int32_t w = src.width, h = src.height;
    const ZLCAccessEntry* st = src.table;
    const ZLCAccessEntry* dt = dst.table;
    const bool blocks = work.srcContiguous && work.dstContiguous;
    const int32_t blockEnd = blocks ? w - w % 8 : 0;
    int32_t* in = work.in.data();
    for (int32_t r0 = 0; r0 < h; r0 += kLanes) {
        const uint8_t* rows[kLanes];
        for (int l = 0; l < kLanes; ++l) rows[l] = src.row(std::min(r0 + l, h - 1));
        for (int32_t i = 0; i < blockEnd; i += 8) Bytes::LoadColumns8(rows, i, in);
        for (int32_t i = blockEnd; i < w; ++i) {
            const int64_t xo = st[i].xOffset;
            for (int l = 0; l < kLanes; ++l) in[i * kLanes + l] = rows[l][xo] * 128;
        }
        Forward(c, in, work.y.data(), w);
        Backward(c, work.y.data(), in, w);
        const int lanes = std::min(kLanes, h - r0);
        int32_t first = 0;
        if (lanes == kLanes && blocks) {
            uint8_t* out[kLanes];
            for (int l = 0; l < kLanes; ++l) out[l] = dst.row(r0 + l);
            for (int32_t i = 0; i < blockEnd; i += 8) Bytes::StoreColumns8(in, i, out);
            first = blockEnd;
        }
        for (int l = 0; l < lanes; ++l) {
            uint8_t* out = dst.row(r0 + l);
            for (int32_t i = first; i < w; ++i) out[dt[i].xOffset] = LowByte(in[i * kLanes + l]);
        }
    }
}

// Pass B: kLanes columns at a time, in place in the result; whole rows of 8 lanes move at once when
// the result's pixels are adjacent.
void ColumnPass(const Coefficients& c, const Plane& src, const Plane& dst, Work& work, const Mode& mode) {
    const int32_t w = dst.width, h = dst.height;
    const ZLCAccessEntry* st = src.table;
    const ZLCAccessEntry* dt = dst.table;
    int32_t* in = work.in.data();
    for (int32_t c0 = 0; c0 < w; c0 += kLanes) {
        const int lanes = std::min(kLanes, w - c0);
        const bool whole = work.dstContiguous && lanes == kLanes;
        if (whole) {
            for (int32_t i = 0; i < h; ++i) Bytes::LoadRow8(dst.row(i) + c0, in + i * kLanes);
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
                    Bytes::StoreRow8(v, r + c0);
                } else {
                    for (int l = 0; l < lanes; ++l) r[dt[c0 + l].xOffset] = LowByte(v[l]);
                }
            } else if (whole && work.srcContiguous) {
                Bytes::StoreRow8High(v, src.row(i) + c0, r + c0, mode.gain, mode.offset);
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
        try {
            if (!IsImage(image)) Varno::Frame::FailCode(kNotImage);
            if (!ImageIs8Bit(image)) Varno::Frame::FailCode(kNot8Bit);
            if (order != 1 && order != 2) Varno::Frame::FailCode(kInvalidArgument);
            Coefficients c;
            if (MakeCoefficients(order, k, c) != CoefficientStatus::Ok) Varno::Frame::FailCode(kInvalidArgument);
            Mode mode{highPass != 0, 0, offset};
            if (mode.highPass && !RoundToInt32(gain * 65536.0, mode.gain)) Varno::Frame::FailCode(kInvalidArgument);
            if (!out) Varno::Frame::FailCode(kInvalidArgument);

            zlbBase::image_ptr source = zlbBase::image_ptr::share(image);
            IZLCImage* src = zlbBase::image_interface(source.get());
            if (!src) Varno::Frame::FailCode(kNotImage);
            zlbBase::image_ptr result;
            if (!CreateCompatibleImage(source.get(), 0, 0, 0, result.out()) || !result) Varno::Frame::Quiet();
            IZLCImage* dst = zlbBase::image_interface(result.get());
            if (!dst) Varno::Frame::Quiet();

            int32_t planes = 0, width = 0, height = 0, outPlanes = 0, outWidth = 0, outHeight = 0;
            if (src->GetDimensions(&planes, &width, &height) < 0 ||
                dst->GetDimensions(&outPlanes, &outWidth, &outHeight) < 0 || outPlanes != planes ||
                outWidth != width || outHeight != height)
                Varno::Frame::FailCode(kFailure);
            Work work(std::max(width, height));
            for (int32_t p = 0; p < planes; ++p) {
                const Plane s = PlaneOf(*src, p);
                const Plane d = PlaneOf(*dst, p);
                work.srcContiguous = s.contiguous();
                work.dstContiguous = d.contiguous();
                RowPass(c, s, d, work);
                ColumnPass(c, s, d, work, mode);
            }
            *out = result.release();
            return 1;
        } catch (const std::bad_alloc&) {
            Varno::Frame::FailCode(kOutOfMemory);
        }
    });
}
