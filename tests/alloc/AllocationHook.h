// The test program's own operator new: it can refuse the n-th allocation from now on, refuse any
// request above a size, and remember the largest request. Everything the libraries allocate with
// new goes through it (the shared libraries bind to the program's operator new).
#pragma once

#include <cstddef>
#include <cstdint>

namespace allochook {

// Counts allocations from now on; the n-th (1-based) fails, none when n is 0.
void FailAt(uint64_t n);
// Allocations counted since the last FailAt.
uint64_t Count();
// True when the armed failure happened.
bool Failed();
// Requests above `bytes` fail (0: no limit); the largest request since the last call is recorded.
void LimitSize(size_t bytes);
size_t Largest();

// Fails the n-th allocation for the life of the object, then stops counting.
class Armed {
public:
    explicit Armed(uint64_t n) { FailAt(n); }
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;
    ~Armed() { FailAt(0); }
};

}  // namespace allochook
