/*
 * Loads images through the library and reduces them to one 8-bit plane. ToGrey rejects 16-bit
 * samples, returns a chosen plane or a single-plane image unchanged, and turns three planes into
 * luminance. WritePng goes the other way, from packed planes to a file.
 */
#include "ImageInput.h"

#include "ToolError.h"

namespace varnotool {

namespace {

varno::Image ToGrey(varno::Image image, const std::string& name, int plane) {
    const int planes = image.planes();
    if (!image.is8Bit()) throw FileError(name, "wrong image depth: 16-bit samples (varno reads 8-bit images)");
    if (plane >= 0) {
        if (plane >= planes)
            throw FileError(name, "has no plane " + std::to_string(plane) + " (it has " + std::to_string(planes) + ")");
        // A single-plane image asked for plane 0 is returned whole rather than having its plane
        // copied out.
        return planes == 1 ? std::move(image) : image.plane(plane);
    }
    if (planes == 1) return image;
    // Two or four planes have no luminance rule here, so the caller must pick one.
    if (planes != 3) throw FileError(name, std::to_string(planes) + " planes: choose one with --plane");
    // ITU-R BT.601 luminance, in integers.
    const std::vector<uint8_t> r = image.toVector(0), g = image.toVector(1), b = image.toVector(2);
    std::vector<uint8_t> y(r.size());
    // The weights sum to 1000, and +500 rounds to the nearest value. Pure red gives (76245 + 500)
    // / 1000 = 76, and white stays 255.
    for (size_t i = 0; i < y.size(); ++i) y[i] = static_cast<uint8_t>((299 * r[i] + 587 * g[i] + 114 * b[i] + 500) / 1000);
    return varno::Image::copyOf(y.data(), image.width(), image.height(), image.width());
}

}  // namespace

varno::Image LoadGrey(const std::string& path, int plane) {
    varno::Image image;
    try {
        image = varno::Image::load(path);
    } catch (const varno::Error& e) {
        throw FileError(path, e.message());
    }
    return ToGrey(std::move(image), path, plane);
}

varno::Image DecodeGrey(const std::vector<uint8_t>& bytes, const std::string& name, int plane) {
    IMG out = nullptr;
    // Cleared first, so the message read on failure belongs to this load.
    ClearLastError();
    if (!LoadImageFileMemory(bytes.data(), static_cast<int64_t>(bytes.size()), &out))
        throw FileError(name, GetLastErrorMessage());
    return ToGrey(varno::Image(out), name, plane);
}

void WritePng(const std::string& path, const std::vector<uint8_t>& planes, int width, int height, int planeCount) {
    try {
        varno::Image image = varno::Image::create(width, height, planeCount);
        const size_t size = static_cast<size_t>(width) * height;
        // Plane p starts p * width * height bytes into the buffer, with rows of width bytes.
        for (int p = 0; p < planeCount; ++p) image.fromBuffer(planes.data() + p * size, width, p);
        image.save(path);
    } catch (const varno::Error& e) {
        throw FileError(path, e.message());
    }
}

}  // namespace varnotool
