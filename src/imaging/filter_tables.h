#pragma once

#include <array>

namespace marlo::imaging {

// Samples per unit of distance in the resampling filter tables: sample k holds f(k / 256).
inline constexpr int FilterSamplesPerUnit = 256;
inline constexpr int SincRadius = 2;
using TSincTable = std::array<float, SincRadius * FilterSamplesPerUnit>;

// The truncated sinc, f(0) = 1 and f(x) = sin(pi x) / (pi x), computed in 32-bit floats. Built
// once on first use (thread-safe) and read-only afterwards, so every thread shares it.
const TSincTable& SincTable();

}  // namespace marlo::imaging
