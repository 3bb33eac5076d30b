// Structured error codes, the exception that carries one, and the process-wide table of error texts.
//
// A code holds the error number in bits 0-11, the sub-facility in bits 12-19 and the facility in
// bits 20-24; higher bits pass through unchanged.
//
// Who reads it: the stream exceptions (base/IOException.h) are CkuHRESULTExceptions and look their
// texts up here (ErrorTexts.cpp holds the library's own table). The exports do not: their reports
// carry the export frame's messages and the image library's code texts.
#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <atomic>

namespace kuErrors {

class CkuHRESULT {
public:
    explicit CkuHRESULT(int32_t code = 0) : code_(code) {}
    static int32_t Make(uint32_t facility, uint32_t subFacility, uint32_t number) {
        return static_cast<int32_t>(((facility & 0x1F) << 20) | ((subFacility & 0xFF) << 12) | (number & 0xFFF));
    }
    int32_t Code() const { return code_; }
    uint32_t Number() const { return static_cast<uint32_t>(code_) & 0xFFF; }
    uint32_t SubFacility() const { return (static_cast<uint32_t>(code_) >> 12) & 0xFF; }
    uint32_t Facility() const { return (static_cast<uint32_t>(code_) >> 20) & 0x1F; }

protected:
    int32_t code_;
};

// An error code with where it was thrown and an optional description; its message is built on the
// first request and kept.
class CkuHRESULTException : public CkuHRESULT, public std::exception {
public:
    explicit CkuHRESULTException(int32_t code, const char* file = nullptr, int line = 0,
                                 std::optional<std::string> description = std::nullopt);
    ~CkuHRESULTException() override;
    virtual const char* GetMessage() const;
    // Names of the facility and sub-facility; null when the class does not name them.
    virtual const char* FacilityName() const { return nullptr; }
    virtual const char* SubFacilityName() const { return nullptr; }
    // The text for a code; null when the class has none.
    virtual const char* LookupText(int32_t code) const;

    const char* what() const noexcept override;
    const char* File() const { return file_.empty() ? nullptr : file_.c_str(); }
    int Line() const { return line_; }

private:
    std::string file_;
    int line_;
    std::optional<std::string> description_;
    mutable std::optional<std::string> message_;
};

// The texts of all registered codes, keyed by facility << 20 | sub-facility << 12 | number.
class CErrorStringDatabase {
public:
    static CErrorStringDatabase& Instance();
    static uint32_t Key(int32_t code) { return static_cast<uint32_t>(code) & 0x1FFFFFF; }
    // The first text registered for a key wins.
    void Register(uint32_t key, const char* text);
    // The text for a code; an unknown code gives a fallback text with the code (valid until the
    // calling thread's next unknown lookup).
    const char* LookupText(int32_t code);

private:
    CErrorStringDatabase() = default;
    using Map = std::map<uint32_t, std::string>;
    std::shared_mutex lock_;
    Map texts_;
    std::atomic<const Map::value_type*> cache_{nullptr};  // the last entry found
};

struct CErrorStringEntry {
    uint16_t number;
    const char* text;
};

// Registers a table of texts for one facility and sub-facility at start-up. The table ends at an
// entry without text or after 4096 entries; numbers above 0xFFF do not fit a code and are skipped.
class CErrorStringRegistrator {
public:
    CErrorStringRegistrator(uint32_t facility, uint32_t subFacility, const CErrorStringEntry* table);
};

}  // namespace kuErrors
