// Attachment: a carrier that brings a set of effects with it, hung on a character's channel, held
// as a dummy projectile or placed in a level; it spawns them at its frame on creation or on a
// message and removes them on another.
#pragma once

#include "Engine/World/ObjInitParams.h"
#include "Engine/World/ObjectLink.h"
#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Shared/Dynarray.h"

// The creation record of weapon effects: the effect learns the weapon it belongs to.
struct WeaponEffectParams : ObjInitParams {
    static constexpr unsigned short kParamType = 3;
    unsigned int dwFlags = 0;
    ObjectLink weapon;

    WeaponEffectParams() { SetParamType(kParamType); }
    void SetWeapon(Object* object) { weapon.SetObject(object); }
    void ReleaseWeapon() { weapon.ReleaseObject(); }
};

class Attachment : public QFLObject {
public:
    using Def = AttachmentDef;

    explicit Attachment(Object* object);
    ~Attachment() override;
    int Initialize(const ObjInitParams* params) override;
    int PostRun() override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;
    int RestoreMethod() const override { return kRestoreAsLevel; }

    int HandleMessageOn(Param_Message* message);
    int HandleMessageOff(Param_Message* message);

    void SpawnEffects();
    void DestroyEffects();
    bool HasEffects() const { return !m_Effects.IsEmpty(); }
    int GetNumEffects() const { return m_Effects.Count(); }
    Object* GetEffectObject(int i);

private:
    static const MessageMap s_msgmap[];

    DynamicArray<ObjectLink, 8> m_Effects;
    // Effects a load found out, until the post-run spawns them: a save before then keeps them.
    int m_iLoadedCount = 0;
};
