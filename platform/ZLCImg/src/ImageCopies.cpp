// Copies of images and of their planes, plane stacks and per-pixel plane arithmetic.
#include <algorithm>
#include <cmath>

#include "ImageInternal.h"

using namespace zlcimg;

namespace {

// Both CreateImageDuplicate and CreateImageCopy run this same body, so they give the same result.
// The name only labels the export for Guard. The export returns 1 on success and Guard's fallback
// 0 otherwise.
int32_t DuplicateExport(const char* name, IMG source, IMG* out) {
    return Guard(name, int32_t{0}, [&] {
        CImage& s = NeedImage(source);
        NeedPtr(out);
        *out = DuplicateImage(s);
        return int32_t{1};
    });
}

// One memcpy writes PlaneBytes(fromPlane) bytes from the source's packed rows to
// to.Pixels(toPlane). Every caller therefore creates the target plane with the source plane's
// width, height and data type.
void CopyPlane(const CImage& from, int32_t fromPlane, CImage& to, int32_t toPlane) {
    std::memcpy(to.Pixels(toPlane), PackedRows(from, fromPlane).data(),
                static_cast<size_t>(from.PlaneBytes(fromPlane)));
}

}  // namespace

extern "C" {

int32_t CreateImageDuplicate(IMG source, IMG* out) { return DuplicateExport("CreateImageDuplicate", source, out); }

int32_t CreateImageCopy(IMG source, IMG* out) { return DuplicateExport("CreateImageCopy", source, out); }

// The result is built by NewImage's SharePixels constructor from s, not through DuplicateImage as
// the two exports above are.
int32_t CreateSharedPixelsImage(IMG source, IMG* out) {
    return Guard("CreateSharedPixelsImage", int32_t{0}, [&] {
        CImage& s = NeedImage(source);
        NeedPtr(out);
        NewImage r(s, SharePixels{});
        *out = r.Release();
        return int32_t{1};
    });
}

int32_t CreateImageFromPlane(IMG source, int32_t plane, IMG* out) {
    return Guard("CreateImageFromPlane", int32_t{0}, [&] {
        CImage& s = NeedImage(source);
        // The plane index is checked before anything is allocated, so a bad index fails without
        // creating an image.
        s.CheckPlane(plane);
        NeedPtr(out);
        // The result has one plane of the chosen plane's data type. It takes the source's system
        // and overlay flag.
        NewImage r(s.Width(), s.Height(), {s.DataType(plane)});
        CopyPlane(s, plane, *r, 0);
        r->SetSystem(s.System());
        r->SetOverlay(s.Overlay());
        *out = r.Release();
        return int32_t{1};
    });
}

// The result holds a's planes first, then b's. For example, a with 3 planes and b with 1 gives 4
// planes, and b's plane lands at index 3.
int32_t CombineImagePlanes(IMG a, IMG b, IMG* out) {
    return Guard("CombineImagePlanes", int32_t{0}, [&] {
        CImage& ia = NeedImage(a);
        CImage& ib = NeedImage(b);
        NeedPtr(out);
        if (ia.Width() != ib.Width() || ia.Height() != ib.Height())
            Fail(ZLC_E_INVALIDARG, "The images differ in size");
        std::vector<int32_t> types = DataTypesOf(ia);
        for (int32_t t : DataTypesOf(ib)) types.push_back(t);
        // Every plane of both images must have the data type of a's first plane.
        for (int32_t t : types)
            if (t != types.front()) Fail(ZLC_E_INVALIDARG, "The images differ in data type");
        // This check runs on the joined list, so two images that are each within the limit can
        // still be refused together.
        if (types.size() > static_cast<size_t>(kMaxPlanes))
            Fail(ZLC_E_INVALIDARG, "The combined image would have more than 255 planes");
        NewImage r(ia.Width(), ia.Height(), types);
        for (int32_t p = 0; p < ia.Planes(); ++p) CopyPlane(ia, p, *r, p);
        for (int32_t p = 0; p < ib.Planes(); ++p) CopyPlane(ib, p, *r, ia.Planes() + p);
        // Only a's system and overlay flag are carried over; b's are ignored.
        r->SetSystem(ia.System());
        r->SetOverlay(ia.Overlay());
        *out = r.Release();
        return int32_t{1};
    });
}

// Both results are single U8 planes holding, per pixel, the smallest and largest byte over all
// source planes. Plane values 10, 200 and 50 give 10 and 200.
int32_t PlaneMinMaxImages(IMG source, IMG* minOut, IMG* maxOut) {
    return Guard("PlaneMinMaxImages", int32_t{0}, [&] {
        CImage& s = Need8BitImage(source);
        NeedPtr(minOut);
        NeedPtr(maxOut);
        NewImage lo(s.Width(), s.Height(), {ZLC_TYPE_U8});
        NewImage hi(s.Width(), s.Height(), {ZLC_TYPE_U8});
        const size_t n = static_cast<size_t>(s.PlaneBytes(0));
        uint8_t* l = lo->Pixels(0);
        uint8_t* h = hi->Pixels(0);
        // Both results start as copies of plane 0, so a one-plane source yields two copies of that
        // plane.
        const PackedRows first(s, 0);
        std::memcpy(l, first.data(), n);
        std::memcpy(h, first.data(), n);
        for (int32_t p = 1; p < s.Planes(); ++p) {
            const PackedRows rows(s, p);
            const uint8_t* src = rows.data();
            for (size_t k = 0; k < n; ++k) {
                l[k] = src[k] < l[k] ? src[k] : l[k];
                h[k] = src[k] > h[k] ? src[k] : h[k];
            }
        }
        for (NewImage* r : {&lo, &hi}) {
            (*r)->SetSystem(s.System());
            (*r)->SetOverlay(s.Overlay());
        }
        *minOut = lo.Release();
        *maxOut = hi.Release();
        return int32_t{1};
    });
}

// Output plane o is offsets[o] plus the sum of weights[o * in + j] times plane j, clamped to
// 0..255 and rounded. Weights 0.299, 0.587 and 0.114 on pixel (100, 200, 50) give 29.9 + 117.4 +
// 5.7 = 153.0, so 153. Null offsets mean 0.
int32_t LinearPlaneCombination(IMG source, int32_t outputPlanes, const double* weights, const double* offsets,
                               IMG* out) {
    return Guard("LinearPlaneCombination", int32_t{0}, [&] {
        CImage& s = Need8BitImage(source);
        NeedPtr(weights);
        NeedPtr(out);
        if (outputPlanes < 1 || outputPlanes > kMaxPlanes)
            Fail(ZLC_E_INVALIDARG, "The number of output planes must be 1 to 255");
        const int32_t in = s.Planes();
        // weights must hold outputPlanes * in entries in row order per output plane. The product
        // is formed in 64 bits.
        for (int64_t k = 0; k < int64_t{outputPlanes} * in; ++k)
            if (!std::isfinite(weights[k])) Fail(ZLC_E_INVALIDARG, "Weights and offsets must be finite");
        if (offsets)
            for (int32_t k = 0; k < outputPlanes; ++k)
                if (!std::isfinite(offsets[k])) Fail(ZLC_E_INVALIDARG, "Weights and offsets must be finite");

        NewImage r(s.Width(), s.Height(), std::vector<int32_t>(static_cast<size_t>(outputPlanes), ZLC_TYPE_U8));
        const bool overlay = s.Overlay();
        const size_t n = static_cast<size_t>(s.Width());
        std::vector<double> acc(n);
        std::vector<uint8_t> mark(n);
        for (int32_t o = 0; o < outputPlanes; ++o) {
            const double* w = weights + static_cast<size_t>(o) * in;
            const double offset = offsets ? offsets[o] : 0.0;
            // In overlay images a result pixel is marked only when every source pixel with a
            // nonzero weight has its low bit set. mark starts at 1 and is ANDed with each such
            // byte. With no nonzero weight, mark stays 0.
            bool anyWeight = false;
            for (int32_t j = 0; j < in; ++j) anyWeight = anyWeight || w[j] != 0.0;
            for (int32_t y = 0; y < s.Height(); ++y) {
                std::fill(acc.begin(), acc.end(), offset);
                std::fill(mark.begin(), mark.end(), static_cast<uint8_t>(anyWeight ? 1 : 0));
                for (int32_t j = 0; j < in; ++j) {
                    // Zero weights neither add to the sum nor take part in the mark.
                    if (w[j] == 0.0) continue;
                    const uint8_t* src = s.Row(j, y);
                    const double wj = w[j];
                    for (size_t x = 0; x < n; ++x) {
                        acc[x] += wj * src[x];
                        mark[x] &= src[x];
                    }
                }
                uint8_t* dst = r->Row(o, y);
                for (size_t x = 0; x < n; ++x) {
                    // -3 becomes 0, 254.6 becomes 255, and 300 is clamped to 255 before rounding.
                    double v = acc[x] < 0.0 ? 0.0 : acc[x] > 255.0 ? 255.0 : acc[x];
                    dst[x] = static_cast<uint8_t>(v + 0.5);  // nearest, halves up (v >= 0)
                }
                // The rounded value's low bit is replaced by the mark.
                if (overlay)
                    for (size_t x = 0; x < n; ++x) dst[x] = static_cast<uint8_t>((dst[x] & 0xfe) | (mark[x] & 1));
            }
        }
        r->SetSystem(s.System());
        r->SetOverlay(overlay);
        *out = r.Release();
        return int32_t{1};
    });
}

// The result copies every plane with bit 0 cleared in each byte, for example 0x37 becomes 0x36,
// and has its overlay flag set.
int32_t CreateOverlayImage(IMG source, IMG* out) {
    return Guard("CreateOverlayImage", int32_t{0}, [&] {
        CImage& s = Need8BitImage(source);
        NeedPtr(out);
        NewImage r(s.Width(), s.Height(), DataTypesOf(s));
        for (int32_t p = 0; p < s.Planes(); ++p) {
            const PackedRows rows(s, p);
            const uint8_t* src = rows.data();
            uint8_t* dst = r->Pixels(p);
            const size_t n = static_cast<size_t>(s.PlaneBytes(p));
            for (size_t k = 0; k < n; ++k) dst[k] = static_cast<uint8_t>(src[k] & 0xfe);
        }
        r->SetSystem(s.System());
        r->SetOverlay(true);
        *out = r.Release();
        return int32_t{1};
    });
}

}  // extern "C"
