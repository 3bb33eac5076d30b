// The library's report texts that several families share.
#pragma once

namespace Varno::Frame::Messages {

// The three index texts share one wording and differ only in the kind of element named.
inline constexpr const char* kImageIndex = "The image index provided was outside the valid range of [0..Count-1]";
inline constexpr const char* kModelIndex = "The model index provided was outside the valid range of [0..Count-1]";
inline constexpr const char* kInstanceIndex =
    "The instance index provided was outside the valid range of [0..Count-1]";
inline constexpr const char* kBadFilename = "The input filename is not valid";
inline constexpr const char* kStreamingFailed = "Streaming to or from memory failed";
inline constexpr const char* kInsufficientMemory = "Insufficient memory for operation";
// One text names search, filter and correlation together, so any of those families can report it
// unchanged.
inline constexpr const char* kNot8Bit =
    "Varno Search, Filter and Correlation functions only work on images with 8 Bits per Pixel";

}  // namespace Varno::Frame::Messages
