// What the level file's writer and reader agree on: the instance flag bits.
#pragma once

// Instance flag bits of the level file.
enum : unsigned int {
    kInstanceVisible = 1u << 0,
    kInstanceNeverCreated = 1u << 3,
    kInstanceCullDistance = 1u << 4,
    kInstanceScaled = 1u << 8,
    kInstanceDynamic = 1u << 9,
    kInstanceReceiveShadow = 1u << 10,
    kInstanceCastShadow = 1u << 11,
    kInstanceShadowOverride = 1u << 12,
    kInstanceOccludeOverride = 1u << 13,
    kInstanceDontOccludeCamera = 1u << 14,
    kInstanceDifficultyShift = 16,
};
