// AmbientSound: an invisible box that sets the background sound while the player is inside it.
// Each of four shared slots cross-fades a front sound against a back sound as the player walks
// from one face to the other; the slots carry on from box to box, so a sound that is already
// playing keeps playing.
#pragma once

#include <cstdint>

#include "Engine/Data/DataUnit.h"
#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjectLink.h"
#include "Engine/World/QFLObject.h"
#include "Game/Core/TeleportServices.h"
#include "Game/GeneratedFiles/Definitions.h"

// Two channels, each a sound, its handle and its level (1 full); saved raw, 24 bytes.
struct SoundSlot {
    DataUnitID sound[2];
    int32_t handle[2];
    float level[2];

    void Initialize();
    void Play(DataUnitID id);
    void Play(DataUnitID id1, float level1, DataUnitID id2, float level2);
    void PlaySound(int channel, DataUnitID id, float level);
    void Stop(int channel);
};
static_assert(sizeof(SoundSlot) == 24, "a slot is saved raw");

class AmbientSound : public QFLObject, public AmbientSide {
public:
    using Def = AmbientSoundDef;

    static int32_t iNumSlots;
    static SoundSlot Slot[4];
    static ObjectLink m_olCurrent;

    explicit AmbientSound(Object* object);
    ~AmbientSound() override;
    int Initialize(const ObjInitParams* params) override;
    int Run() override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;

    // The player leaves by teleport: the side is taken as if the player had walked out.
    void PretendExit(float depth) override { FinishFade(depth); }
    static void InitializeSlots();

    bool Inside(const VECTOR3D& p) const;
    float Depth() const;

private:
    void FinishFade(float depth);

    int32_t m_bUsed[4];
    DataUnitID m_Front[4];
    DataUnitID m_Back[4];
    float m_fPreTest2;
};
