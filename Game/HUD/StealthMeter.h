// How much the enemies know of the hero: a HUD texture that swaps its picture and plays a sound
// when the state changes, stays up while they are aware and times out once they are not. Its
// state is saved with the game.
#pragma once

#include "Game/HUD/HUDTexture.h"

class DataResource;

enum EStealthMeterState : int {
    eStealthNotDetected = 0,
    eStealthHeard = 1,
    eStealthSeen = 2,
};

class StealthMeter : public HUDTexture {
public:
    using Def = StealthMeterDef;

    explicit StealthMeter(int templateId);
    ~StealthMeter() override;

    void SetState(EStealthMeterState state);
    // -1 until the first SetState, which is therefore always applied.
    int GetState() const { return m_eState; }
    void Save(DataResource* res) const;
    // False, changing nothing, for a record that is not a state.
    bool Load(DataResource* res);

private:
    int m_eState = -1;
};

extern StealthMeter* g_pHUDStealthMeter;
