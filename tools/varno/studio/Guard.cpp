#include "Guard.h"

#include <cctype>
#include <cstdio>
#include <random>

namespace varnotool::studio {

namespace {

bool IsAddressLiteral(const std::string& host) {
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        for (size_t i = 1; i + 1 < host.size(); ++i)
            if (!std::isxdigit(static_cast<unsigned char>(host[i])) && host[i] != ':' && host[i] != '.') return false;
        return true;
    }
    int dots = 0;
    for (char c : host) {
        if (c == '.') ++dots;
        else if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return dots == 3;
}

}  // namespace

std::string NewToken() {
    std::random_device source;  // the system's random source on Linux
    std::string token;
    for (int i = 0; i < 4; ++i) {
        char part[9];
        // Each call gives 32 bits as eight zero-padded hex digits, and four rounds make the 32
        // digits.
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(source()));
        token += part;
    }
    return token;
}

Guard::Guard(std::string token, std::string hostName, int port)
    : token_(std::move(token)), hostName_(std::move(hostName)), port_(port) {}

bool Guard::HostAllowed(const std::string& hostHeader) const {
    // rfind takes the last colon, so "[::1]:8080" splits into "[::1]" and "8080". A Host with no
    // port, or with another port, is refused.
    const size_t colon = hostHeader.rfind(':');
    if (colon == std::string::npos || hostHeader.substr(colon + 1) != std::to_string(port_)) return false;
    std::string host = hostHeader.substr(0, colon);
    for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return host == "localhost" || IsAddressLiteral(host) || (!hostName_.empty() && host == hostName_);
}

bool Guard::OriginAllowed(const std::string& origin, const std::string& hostHeader) const {
    return origin.empty() || origin == "http://" + hostHeader;
}

bool Guard::TokenMatches(const std::string& given) const {
    if (given.size() != token_.size()) return false;
    unsigned char differ = 0;  // the same time whatever the first wrong digit
    for (size_t i = 0; i < given.size(); ++i) differ |= static_cast<unsigned char>(given[i] ^ token_[i]);
    return differ == 0;
}

}  // namespace varnotool::studio
