// TheVelkrin: the magic ring the hero wears from the inventory. Worn, it fades the hero out of
// enemies' sight, plays a sound that grows as purity drains, washes the screen with a texture and
// draws the level's eyes over the view, their morph timed to purity's end; taken off, it undoes all
// of it and its object goes. Its full-screen effect draws in the frame's overlay pass.
#pragma once

#include "Engine/World/ObjectLink.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Items/Item.h"
#include "Shared/Dynarray.h"

class TheVelkrin : public Item {
public:
    using Def = TheVelkrinDef;
    static constexpr unsigned int kClassId = Def::kClassId;
    static constexpr unsigned int kMsgSetMorphTime = 0x2051;
    static constexpr unsigned int kMsgReset = 0x2009;

    explicit TheVelkrin(Object* object);
    ~TheVelkrin() override;
    int Run() override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;
    int Activate() override;
    int Deactivate() override;
    int ProcessEquipped(Object* owner) override;
    int ProcessStowed(Object* owner) override;
    // 0, or -9 when an eye or the camera object is missing.
    int RenderFullScreenEffects();

    static TheVelkrin* Get(const Object* object);
    // The wash's colour: BGColor with the alpha of BGAlpha on the console's scale (128 opaque).
    static unsigned int WashAlpha(float alpha);
    // How far before the camera an eye of half-height h fills the view of the display's aspect
    // ratio and horizontal field of view (degrees).
    static float EyeDistance(float h, float aspect, float fovDegrees);
    int GetWornSound() const { return m_iWornSound; }
    int GetNumEyes() const { return m_daEyeObjects.Count(); }
    Object* GetEye(int i) { return m_daEyeObjects[i].GetObject(); }

private:
    int m_iWornSound = 0;
    DynamicArray<ObjectLink, 0> m_daEyeObjects;
};
