// The one place that asks the processor what it has. The library is compiled for plain x86-64;
// SIMD kernels carry their own target attribute (VARNO_TARGET_SSE42, VARNO_TARGET_AVX2,
// VARNO_TARGET_AVX2_VNNI) and are chosen at run time through HasSse42() / HasAvx2() / HasAvxVnni(),
// each answered once per process.
#pragma once

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define VARNO_X86_DISPATCH 1
#define VARNO_TARGET_SSE42 __attribute__((target("sse4.2")))
#define VARNO_TARGET_AVX2 __attribute__((target("avx2")))
#if !defined(__clang__) || __clang_major__ >= 15
#define VARNO_HAVE_VNNI 1  // older clang knows neither the instruction's target nor its cpu test
#define VARNO_TARGET_AVX2_VNNI __attribute__((target("avx2,avxvnni")))
#endif
#else
#define VARNO_X86_DISPATCH 0
#define VARNO_TARGET_SSE42
#define VARNO_TARGET_AVX2
#endif

namespace Varno::Cpu {

inline bool HasSse42() {
#if VARNO_X86_DISPATCH
    static const bool present = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("sse4.2") != 0;
    }();
    return present;
#else
    return false;
#endif
}

inline bool HasAvx2() {
#if VARNO_X86_DISPATCH
    static const bool present = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return present;
#else
    return false;
#endif
}

inline bool HasAvxVnni() {
#if defined(VARNO_HAVE_VNNI)
    static const bool present = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avxvnni") != 0;
    }();
    return present;
#else
    return false;
#endif
}

}  // namespace Varno::Cpu
