#pragma once

// tanh of `count` floats, eight at a time: the C library's own single-precision tanh (the classic
// expm1-based one) done lane by lane with the same float operations in the same order, so every
// result is the one std::tanh gives, to the bit (checked once over every float; BlockTanhTest
// checks a spread of them and every case boundary).
// `count` is rounded up to a multiple of 8: both arrays must hold that many.
void blockTanh(const float* input, float* output, int count);
