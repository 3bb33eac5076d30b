// Who may talk to a studio. A request is served only when its Host header names this server by
// an address or "localhost" (a page from another site that rebinds its own name to 127.0.0.1
// still sends its name); every API request carries the token printed with the URL; a request that
// changes something must also come from the studio's own page (Origin) and carry the token in a
// header, which a foreign page cannot set without a preflight the studio never grants.
#pragma once

#include <string>

namespace varnotool::studio {

// 32 hex digits from the system's random source.
std::string NewToken();

class Guard {
public:
    // hostName: the --host the server was started with ("" for the loopback default).
    Guard(std::string token, std::string hostName, int port);

    bool HostAllowed(const std::string& hostHeader) const;
    // Origin absent (not a browser) or the server itself as named by Host.
    bool OriginAllowed(const std::string& origin, const std::string& hostHeader) const;
    bool TokenMatches(const std::string& given) const;
    const std::string& Token() const { return token_; }

private:
    std::string token_, hostName_;
    int port_;
};

}  // namespace varnotool::studio
