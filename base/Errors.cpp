/*
 * Builds the message of a CkuHRESULTException and keeps the process-wide text table it draws on.
 * The message is assembled on first request from the description, a registered text or a numeric
 * fallback, followed by the sub-facility, facility and throw location. The table is a singleton
 * filled by CErrorStringRegistrator objects during static initialisation. Registrations take the
 * shared_mutex exclusively and lookups take it shared. A one-entry atomic cache lets a lookup of
 * the same code as the last hit skip the lock.
 */
#include "base/Errors.h"

#include <mutex>

namespace kuErrors {

// A null file becomes an empty string, so File() then returns null and the message names no
// location.
CkuHRESULTException::CkuHRESULTException(int32_t code, const char* file, int line,
                                         std::optional<std::string> description)
    : CkuHRESULT(code), file_(file ? file : ""), line_(line), description_(std::move(description)) {}

CkuHRESULTException::~CkuHRESULTException() = default;

const char* CkuHRESULTException::LookupText(int32_t code) const {
    return CErrorStringDatabase::Instance().LookupText(code);
}

const char* CkuHRESULTException::GetMessage() const {
    // Built once and kept in the mutable message_, so the returned pointer stays valid for the
    // exception's lifetime.
    if (message_) return message_->c_str();
    std::string m;
    if (description_) {
        m = *description_;
    } else if (const char* text = LookupText(code_); text && *text) {
        m = text;
    } else {
        m = "Error code " + std::to_string(Number()) + " (no extended information) occured";
    }
    // Example for CkuIOException(2) without a file: "Unable to open the stream. Exception from
    // Sub-Facility 'kuIO' of Facility 'CkuBase'."
    m += ". ";
    if (const char* sub = SubFacilityName())
        m += std::string("Exception from Sub-Facility '") + sub + "'";
    else
        m += "Exception from Sub-Facility Nr. " + std::to_string(SubFacility());
    m += " of Facility ";
    if (const char* fac = FacilityName())
        m += std::string("'") + fac + "'";
    else
        m += "Nr. " + std::to_string(Facility());
    if (!file_.empty()) {
        m += " thrown in file " + file_;
        if (line_ != 0) m += " at line Nr. " + std::to_string(line_);
    }
    m += ".";
    message_ = std::move(m);
    return message_->c_str();
}

const char* CkuHRESULTException::what() const noexcept {
    try {
        return GetMessage();
    } catch (...) {
        return "Error code exception";
    }
}

CErrorStringDatabase& CErrorStringDatabase::Instance() {
    static CErrorStringDatabase db;
    return db;
}

void CErrorStringDatabase::Register(uint32_t key, const char* text) {
    if (!text) return;
    std::unique_lock lock(lock_);
    // The text is copied into the map, so a table's pointers need not outlive registration.
    texts_.try_emplace(key, text);  // a later registration of the same key is ignored
}

const char* CErrorStringDatabase::LookupText(int32_t code) {
    // Only the low 25 bits (facility, sub-facility, number) select a text; higher bits of the code
    // are ignored.
    uint32_t key = Key(code);
    // Map entries never move or go away, so the cached entry stays valid.
    if (const auto* c = cache_.load(std::memory_order_acquire); c && c->first == key) return c->second.c_str();
    {
        std::shared_lock lock(lock_);
        auto it = texts_.find(key);
        if (it != texts_.end()) {
            // std::map nodes keep their address and nothing erases entries, so publishing a
            // pointer to this node is enough for later lock-free hits.
            cache_.store(&*it, std::memory_order_release);
            return it->second.c_str();
        }
    }
    // Per thread, so concurrent unknown lookups do not overwrite each other's returned text.
    thread_local std::string fallback;
    fallback = "No previous error set and no match for error code found. Error code: " + std::to_string(code);
    return fallback.c_str();
}

CErrorStringRegistrator::CErrorStringRegistrator(uint32_t facility, uint32_t subFacility,
                                                 const CErrorStringEntry* table) {
    auto& db = CErrorStringDatabase::Instance();
    for (int i = 0; i < 4096 && table[i].text; ++i) {
        if (table[i].number > 0xFFF) continue;
        db.Register(CErrorStringDatabase::Key(CkuHRESULT::Make(facility, subFacility, table[i].number)),
                    table[i].text);
    }
}

}  // namespace kuErrors
