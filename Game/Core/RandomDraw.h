#pragma once

#include "Engine/Core/RandomStream.h"

// A draw in [0, 1] from the presentation stream: the draw times 2^-31 (RAND_MAX is 2^31 - 1), as
// the effects scale it.
inline float RandomUnit() { return static_cast<float>(PresentationRand()) * 4.656613e-10f; }
