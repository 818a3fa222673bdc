#pragma once

#include <cstdlib>

// A draw in [0, 1] from the C library's generator, the game's one seeded sequence: the draw times
// 2^-31 (glibc's RAND_MAX is 2^31 - 1), as the effects, generators and missiles scale it.
inline float RandomUnit() { return static_cast<float>(std::rand()) * 4.656613e-10f; }
