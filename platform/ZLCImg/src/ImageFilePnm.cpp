// PGM and PPM files: P2/P3 (ASCII) and P5/P6 (binary), maxval 1 to 65535. Samples are kept as
// they are (no scaling to the full range); maxval above 255 gives 16-bit planes, stored big-endian
// in binary files.
#include <algorithm>
#include <string>

#include "ImageFileFormats.h"

namespace zlcimg::files {

namespace {

// White space here means the six C white-space bytes; SkipSpace, the check after the magic number
// and the single byte after maxval all use this test.
bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// A forward-only cursor over the file: Number and SkipSpace compare pos_ with size_ before every
// byte they read, while Advance and Here do not check, so callers look at Remaining first.
class PnmParser {
public:
    PnmParser(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // Skips white space and '#' comments that run to the end of the line.
    void SkipSpace() {
        // A comment stops before its line break, which the next pass takes as white space; a
        // comment that runs to the end of the file leaves pos_ equal to size_ and ends the loop.
        while (pos_ < size_) {
            if (IsSpace(data_[pos_])) {
                ++pos_;
            } else if (data_[pos_] == '#') {
                while (pos_ < size_ && data_[pos_] != '\n' && data_[pos_] != '\r') ++pos_;
            } else {
                break;
            }
        }
    }

    // A decimal number after optional space; a value above limit is refused with tooLarge.
    uint32_t Number(const char* what, uint32_t limit, const char* tooLarge) {
        SkipSpace();
        if (pos_ >= size_) FormatError(std::string("PNM file: truncated before the ") + what);
        if (!IsDigit(data_[pos_])) FormatError(std::string("PNM file: expected a number for the ") + what);
        // value is compared with limit after every digit, so it is at most limit (2^31 at most
        // here) before the next multiply and 64 bits cannot overflow; leading zeros are accepted,
        // so 007 reads as 7.
        uint64_t value = 0;
        while (pos_ < size_ && IsDigit(data_[pos_])) {
            value = value * 10 + (data_[pos_] - '0');
            if (value > limit) FormatError(std::string("PNM file: ") + tooLarge);
            ++pos_;
        }
        return static_cast<uint32_t>(value);
    }

    size_t pos() const { return pos_; }
    void Advance(size_t n) { pos_ += n; }
    size_t Remaining() const { return size_ - pos_; }
    const uint8_t* Here() const { return data_ + pos_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Samples come pixel by pixel, the colour samples of one pixel in turn (R, G, B), and each goes to
// its own plane. Number bounds each sample by maxval, so with 8-bit samples maxval is at most 255
// and the cast loses nothing.
template <class Sample>
void ReadAscii(PnmParser& parser, Raster& raster, uint32_t maxval, Sample* const* planes) {
    size_t pixels = static_cast<size_t>(raster.width) * raster.height;
    for (size_t i = 0; i < pixels; ++i)
        for (int p = 0; p < raster.planes; ++p)
            planes[p][i] = static_cast<Sample>(parser.Number("sample", maxval, "a sample value is above maxval"));
}

}  // namespace

// Every magic from P1 to P7 is recognised, so DecodePnm can refuse the types it does not read with
// a message that names them.
bool LooksLikePnm(const uint8_t* data, size_t size) {
    return size >= 2 && data[0] == 'P' && data[1] >= '1' && data[1] <= '7';
}

Raster DecodePnm(const uint8_t* data, size_t size) {
    char type = static_cast<char>(data[1]);
    if (type != '2' && type != '3' && type != '5' && type != '6') {
        FormatError(std::string("PNM file: type P") + type + " is not supported (only P2, P3, P5 and P6)");
    }
    PnmParser parser(data, size);
    parser.Advance(2);
    // Without this check, P5 followed straight by a digit would have that digit read as the width.
    if (parser.Remaining() == 0 || !IsSpace(*parser.Here()))
        FormatError("PNM file: the magic number must be followed by white space");
    // The 2^31 limit only keeps the parse within 32 bits; CheckDeclaredSize below applies the real
    // side and pixel limits before anything is allocated.
    uint32_t width = parser.Number("width", 1u << 31, "the width is out of range");
    uint32_t height = parser.Number("height", 1u << 31, "the height is out of range");
    uint32_t maxval = parser.Number("maxval", 65535, "maxval is out of range (1 to 65535)");
    // Number has no lower bound, so maxval 0 is refused here.
    if (maxval == 0) FormatError("PNM file: maxval 0 is out of range (1 to 65535)");
    CheckDeclaredSize("PNM", width, height);

    bool colour = type == '3' || type == '6';
    bool binary = type == '5' || type == '6';
    // A maxval of 256 or more gives 16-bit planes holding the raw values: with maxval 1023 the
    // samples stay in 0..1023.
    int bits = maxval > 255 ? 16 : 8;
    int channels = colour ? 3 : 1;
    size_t pixels = static_cast<size_t>(width) * height;

    if (binary) {
        // Exactly one white-space byte separates maxval from the samples.
        if (parser.Remaining() == 0) FormatError("PNM file: truncated before the pixel data");
        if (!IsSpace(*parser.Here())) FormatError("PNM file: expected white space after maxval");
        parser.Advance(1);
        // Each sample takes bits/8 bytes, so 640 by 480 P6 at maxval 255 needs 640*480*3 = 921600
        // bytes. Bytes after the samples are ignored.
        size_t needed = pixels * channels * (bits / 8);
        if (parser.Remaining() < needed) {
            FormatError("PNM file: truncated pixel data (" + std::to_string(parser.Remaining()) + " of " +
                        std::to_string(needed) + " bytes)");
        }
    }

    if (!binary) {
        // Every sample takes at least one digit and the white space before it.
        const size_t samples = pixels * channels;
        // Each sample needs a digit and the white space before it, so at least two bytes: the 18
        // samples of a 3 by 2 P3 need 36 bytes. Halving Remaining avoids multiplying the sample
        // count.
        if (parser.Remaining() / 2 < samples) {
            FormatError("PNM file: too little data for " + std::to_string(samples) + " samples (" +
                        std::to_string(parser.Remaining()) + " bytes)");
        }
    }

    Raster raster;
    raster.Allocate(channels, static_cast<int>(width), static_cast<int>(height), bits);
    if (!binary) {
        if (bits == 8) {
            uint8_t* planes[3] = {raster.Plane(0), colour ? raster.Plane(1) : nullptr, colour ? raster.Plane(2) : nullptr};
            ReadAscii(parser, raster, maxval, planes);
        } else {
            uint16_t* planes[3] = {raster.Plane16(0), colour ? raster.Plane16(1) : nullptr,
                                   colour ? raster.Plane16(2) : nullptr};
            ReadAscii(parser, raster, maxval, planes);
        }
        return raster;
    }

    const uint8_t* src = parser.Here();
    uint32_t worst = 0;  // the largest sample, checked once against maxval
    if (bits == 8) {
        for (int p = 0; p < channels; ++p) {
            uint8_t* dst = raster.Plane(p);
            for (size_t i = 0; i < pixels; ++i) {
                uint8_t v = src[i * channels + p];
                dst[i] = v;
                worst = v > worst ? v : worst;
            }
        }
    } else {
        for (int p = 0; p < channels; ++p) {
            uint16_t* dst = raster.Plane16(p);
            for (size_t i = 0; i < pixels; ++i) {
                const uint8_t* s = src + (i * channels + p) * 2;
                // Samples are big-endian in the file: the bytes 0x01 0x02 give 258.
                uint16_t v = static_cast<uint16_t>(s[0] << 8 | s[1]);
                dst[i] = v;
                worst = v > worst ? v : worst;
            }
        }
    }
    // One sample above maxval refuses the whole file: with maxval 100, a byte of 200 anywhere
    // fails it.
    if (worst > maxval) {
        FormatError("PNM file: a sample value " + std::to_string(worst) + " is above maxval " +
                    std::to_string(maxval));
    }
    return raster;
}

// Writes the header, then the planes interleaved pixel by pixel; 16-bit samples go high byte
// first, so DecodePnm reads them back unchanged.
Bytes EncodePnm(const Raster& raster) {
    bool colour = raster.planes == 3;
    // A 640 by 480 colour raster of 8 bits gets the 15-byte header P6, 640 480, 255, each followed
    // by a line break.
    std::string header = std::string(colour ? "P6" : "P5") + "\n" + std::to_string(raster.width) + " " +
                         std::to_string(raster.height) + "\n" + (raster.bits == 16 ? "65535" : "255") + "\n";
    size_t pixels = static_cast<size_t>(raster.width) * raster.height;
    size_t bytesPerSample = raster.bits / 8;
    Bytes out(header.size() + pixels * raster.planes * bytesPerSample);
    std::copy(header.begin(), header.end(), out.begin());
    uint8_t* dst = out.data() + header.size();
    for (int p = 0; p < raster.planes; ++p) {
        size_t step = static_cast<size_t>(raster.planes) * bytesPerSample;
        // d starts at this plane's byte offset within a pixel and step spans the whole pixel: for
        // 16-bit colour, step is 6, so plane 1 lands at bytes 2, 8, 14 and so on.
        uint8_t* d = dst + p * bytesPerSample;
        if (raster.bits == 8) {
            const uint8_t* src = raster.Plane(p);
            for (size_t i = 0; i < pixels; ++i) d[i * step] = src[i];
        } else {
            const uint16_t* src = raster.Plane16(p);
            for (size_t i = 0; i < pixels; ++i) {
                d[i * step] = static_cast<uint8_t>(src[i] >> 8);
                d[i * step + 1] = static_cast<uint8_t>(src[i] & 0xff);
            }
        }
    }
    return out;
}

}  // namespace zlcimg::files
