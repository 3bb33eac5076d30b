// The one place that asks the processor what it has. The library is compiled for plain x86-64;
// SIMD kernels carry their own target attribute (VARNO_TARGET_SSE42, VARNO_TARGET_AVX2,
// VARNO_TARGET_AVX2_VNNI) and are chosen at run time through HasSse42() / HasAvx2() / HasAvxVnni(),
// each answered once per process. Code compiled in two forms (baseline and AVX2) builds the second
// one only under VARNO_AVX2_DISPATCH.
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

// Code that the build's baseline already compiles for AVX2 needs no second, AVX2 form.
#if VARNO_X86_DISPATCH && !defined(__AVX2__)
#define VARNO_AVX2_DISPATCH 1
#else
#define VARNO_AVX2_DISPATCH 0
#endif

// Asks once per process whether the processor has a feature (the builtin takes only a literal name,
// hence a macro); each use keeps its own answer.
#if VARNO_X86_DISPATCH
#define VARNO_CPU_HAS(feature)                                                                    \
    ([] {                                                                                         \
        static const bool present = (__builtin_cpu_init(), __builtin_cpu_supports(feature) != 0); \
        return present;                                                                           \
    }())
#else
#define VARNO_CPU_HAS(feature) false
#endif

namespace Varno::Cpu {

inline bool HasSse42() { return VARNO_CPU_HAS("sse4.2"); }

inline bool HasAvx2() { return VARNO_CPU_HAS("avx2"); }

inline bool HasAvxVnni() {
#if defined(VARNO_HAVE_VNNI)
    return VARNO_CPU_HAS("avxvnni");
#else
    return false;
#endif
}

}  // namespace Varno::Cpu
