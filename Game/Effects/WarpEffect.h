// WarpEffect: heat haze. Its model is drawn with texture coordinates shifted by a scrolling field of
// its heat map's gradient: over a copy of the picture behind it ("Warp Framebuffer") or over its own
// texture ("Warp Texture"). It may follow its parent for a while, face the camera, and be switched
// on and off by messages.
#pragma once

#include "Engine/Math/VECTOR2D.h"
#include "Engine/World/CallBack.h"
#include "Engine/World/ObjectLink.h"
#include "Engine/World/QFLObject.h"
#include "Game/Effects/ChunkIDmanager.h"
#include "Game/GeneratedFiles/Definitions.h"

class Model;
class Texture;

class WarpEffect : public QFLObject, public CallBack {
public:
    using Def = WarpEffectDef;
    static constexpr unsigned int kClassId = Def::kClassId;
    enum Type { kWarpFramebuffer = 0, kWarpTexture = 1 };
    enum Facing { kFaceNone = 0, kFaceCamera = 1, kFaceAlongY = 2 };
    enum : unsigned int { kInitialised = 1, kFollowing = 2, kEnabled = 4 };
    static constexpr int kFieldSide = 64;
    static constexpr int kFieldSize = kFieldSide * kFieldSide;

    explicit WarpEffect(Object* object);
    ~WarpEffect() override;
    int Initialize(const ObjInitParams* params) override;
    int Detect() override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;
    int RestoreMethod() const override;

    void DoUVCallBack() override;
    int PendingInitialize();
    int FillWarpField();
    int EnableMessage(Param_Message* message);
    int DisableMessage(Param_Message* message);

    // The field of an 8-bit 64 x 64 heat map: forward differences, rows and the last texel wrapping.
    static void BuildField(const unsigned char* texels, int pitch, VECTOR2D* field);
    // The field's bilinear gradient at column c and row r (r in [0, 64)).
    static VECTOR2D Sample(const VECTOR2D* field, float c, float r);

    unsigned int GetFlags() const { return m_dwFlags; }
    float GetScroll() const { return m_rScroll; }
    float GetLife() const { return m_rLife; }
    const VECTOR2D* GetField() const { return m_pField; }
    Object* GetWatched() const { return m_olWatched.GetObjectConst(); }

    static ChunkIDmanager<VECTOR2D, kFieldSize> g_WarpBumpMapManager;

private:
    DataUnitID HeatTexture() const;
    static bool CanWarp(const Model* model);

    static const MessageMap s_msgmap[];

    unsigned int m_dwFlags = 0;
    float m_rScroll = 0.0f;
    float m_rLife = 0.0f;
    ObjectLink m_olWatched;
    VECTOR2D* m_pField = nullptr;
};
