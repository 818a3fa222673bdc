// Sky: a sky dome, backdrop or sun drawn behind the world. It leaves the world pass at creation;
// the sky properties draw it in their list's order and move it with the camera first. A procedural
// sky paints its own texture from the sky colours; an ordinary one is lit once by the landscape.
#pragma once

#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjectLink.h"
#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"

class Texture;

class Sky : public QFLObject {
public:
    using Def = SkySunDef;
    enum FollowMode { kFollowParallax = 0, kFollowCamera = 1, kHoldPosition = 2 };
    enum SkyType { kAlways = 0, kProcedural = 1 };
    enum : unsigned int { kOn = 0x2, kFlareSetUp = 0x4, kModelReady = 0x10 };
    // The painted texture's side, in pixels.
    static constexpr int kTextureSide = 64;
    // How far away the flare stands in its fixed direction, world units.
    static constexpr float kFlareDistance = 200000.0f;

    explicit Sky(Object* object);
    ~Sky() override;
    int Initialize(const ObjInitParams* params) override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;
    int RestoreMethod() const override { return kRestoreFull; }

    // Moves the sky after the camera once its model is ready.
    void Update(const VECTOR3D& sun);
    // 2 while the model is loading, 3 once lighting (or the sky texture) is set up.
    int InitializeModel();
    void AllocateLighting();
    int AllocateSkyTexture();
    void SetupLensFlare();
    void RemoveLensFlare();
    void SetRender(bool on);
    bool ShouldRender() const { return (m_Flags & kOn) != 0; }
    int MsgOn(Param_Message*);
    int MsgOff(Param_Message*);

    bool IsProcedural() const { return ParamInt(Def::SkyType, kAlways) == kProcedural; }
    Texture* GetSkyTexture() const { return m_pSkyTexture; }
    Object* GetFlare() { return m_olFlare.GetObject(); }
    const VECTOR3D& GetStartPosition() const { return m_vStart; }

    // The sky of a listed object, or null for one of another kind.
    static Sky* Of(Object* object);

private:
    static const MessageMap s_msgmap[];

    Texture* m_pSkyTexture = nullptr;
    VECTOR3D m_vStart;
    ObjectLink m_olFlare;
};
