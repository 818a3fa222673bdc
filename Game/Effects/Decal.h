// Decal: a one-shot thrower. Placed or spawned, it casts a ray along its own -z axis and leaves a
// decal of its model where the ray meets an object's polygon or the landscape, then removes
// itself; while its decal model loads it waits. At most six throw in one game frame.
#pragma once

#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"

class Decal : public QFLObject {
public:
    using Def = DecalDef;
    static constexpr int kThrowsPerFrame = 6;

    explicit Decal(Object* object) : QFLObject(object) {}
    ~Decal() override = default;

    int Initialize(const ObjInitParams* params) override;
    int Run() override;

    // The throws of one frame are counted against the game state's unique number.
    static void ResetThrottle() {
        s_dwLastThrownDecal = -1;
        s_cDecalsThisFrame = 0;
    }

private:
    static int s_dwLastThrownDecal;
    static int s_cDecalsThisFrame;
};
