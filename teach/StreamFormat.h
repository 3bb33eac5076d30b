// The identifiers and fixed sizes of the training-set stream.
#pragma once

#include <cstdint>

namespace Varno::Teach::Format {

inline constexpr uint32_t kTagTrainingSet = 20000;
inline constexpr uint32_t kVersion = 3;
inline constexpr uint32_t kTagSection = 4000;
inline constexpr uint32_t kTagImage = 20001;
inline constexpr uint32_t kTagModel = 20002;
inline constexpr uint32_t kTagNewInstance = 20003;
inline constexpr uint32_t kTagReference = 0;

inline constexpr char kImageMarker[] = "Varno Serialized Image";
inline constexpr uint64_t kImageMarkerSize = 22;

// The fewest bytes each record can take, to check counts against what a stream still holds.
inline constexpr uint64_t kMinInstanceRef = 8;                              // tag + index
inline constexpr uint64_t kMinImageBlock = kImageMarkerSize + 4;            // marker + length
inline constexpr uint64_t kMinImageRecord = 4 + 4 + kMinImageBlock;         // tag, count, block
inline constexpr uint64_t kMinModelRecord = 4 + 4 + kMinImageBlock + 4 + 16 + 48;

}  // namespace Varno::Teach::Format
