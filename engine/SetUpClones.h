#pragma once

// The loops over every partial that run once per voice start (the bank's set-up, its losses and
// its pickup couplings) are built for three instruction sets, and the widest the processor has is
// chosen when the library loads: a chord of many voices starts in one block. They only add,
// multiply, divide and take square roots, each rounded as the generic copy rounds it (the engine
// builds without contraction), so every copy gives the same values.
// ThreadSanitizer's runtime is not ready when the loader chooses a copy, so a build under it keeps
// the generic one.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TVG_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define TVG_THREAD_SANITIZER 1
#endif

#if defined(TVG_THREAD_SANITIZER)
#define TVG_SET_UP_CLONES
#elif defined(__x86_64__) && defined(__ELF__) && defined(__clang__)
#define TVG_SET_UP_CLONES __attribute__((target_clones("avx512f", "avx2", "default"), min_vector_width(512), flatten))
#elif defined(__x86_64__) && defined(__ELF__) && defined(__GNUC__)
#define TVG_SET_UP_CLONES __attribute__((target_clones("avx512f", "avx2", "default"), flatten))
#else
#define TVG_SET_UP_CLONES
#endif
