// Base64 (RFC 4648, with padding), as labelme embeds images in its JSON files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varnotool {

std::string EncodeBase64(const std::vector<uint8_t>& bytes);
// Whitespace is skipped; nullopt for any other character outside the alphabet or a bad length.
std::optional<std::vector<uint8_t>> DecodeBase64(const std::string& text);

}  // namespace varnotool
