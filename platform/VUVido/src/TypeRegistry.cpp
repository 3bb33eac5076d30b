// Object type names and their ids.
#include <map>
#include <mutex>
#include <string>

#include "VUVido.h"

namespace {

// Ids start well above the fixed interface ids (1 is the image interface), so a registered type
// never collides with an id that a component picks by hand.
constexpr uint64_t kFirstTypeId = 0x10000;

std::mutex g_registryLock;

// Kept for the life of the process: other libraries' start-up and exit code may call in.
std::map<std::string, uint64_t>& Registry() {
    static auto* registry = new std::map<std::string, uint64_t>;
    return *registry;
}

}  // namespace

extern "C" VUVIDO_API uint64_t RegisterObjectType(const char* typeName) {
    if (!typeName || !*typeName) return 0;
    try {
        std::lock_guard<std::mutex> lock(g_registryLock);
        auto& registry = Registry();
        auto [it, added] = registry.try_emplace(typeName, kFirstTypeId + registry.size());
        return it->second;
    } catch (...) {
        return 0;
    }
}
