// LensFlare: a screen-space flare tied to a point in the world, riding on the object it was made for
// (or the camera, for a sky's sun) at an offset. A sun flare draws its chain of elements from its
// point through the screen's centre, faded by how much the depth buffer hides it, and may brighten
// the screen through the lens filter; a tracer leaves a fading trail of sprites behind it.
#pragma once

#include "Engine/Math/VECTOR2D.h"
#include "Engine/Math/VECTOR3D.h"
#include "Engine/Render/GSHandlerZBuffer.h"
#include "Engine/World/ObjectLink.h"
#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Shared/Dynarray.h"

// This frame's flares and whether they use the lens filter.
class LensFlareList {
public:
    void Update();
    void Add(Object* flare);
    // Empties the list; its storage stays for the next frame.
    void Empty();
    void Clear();
    int Count() const { return m_daFlares.Count(); }
    Object* At(int i) { return m_daFlares[i].GetObject(); }

    DynamicArray<ObjectLink, 2> m_daFlares;
    int m_bFilterInUse = 0;
};

class LensFlare : public QFLObject {
public:
    using Def = LensFlareDef;
    static constexpr unsigned int kClassId = Def::kClassId;
    enum Type { kSunFlare = 0, kTracer = 1 };
    // The depth test reads back at most this many points a call.
    static constexpr int kMaxOcclusionEntries = 64;

    struct TailPoint {
        float x, y;
        float expiry;    // game timer seconds
        float fadeTime;  // seconds
    };

    explicit LensFlare(Object* object);
    ~LensFlare() override;
    int Initialize(const ObjInitParams* params) override;
    int Detect() override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;
    int RestoreMethod() const override { return kRestoreFull; }

    // Run from the flare list and, for a sky's sun, again by its sky before the sky is drawn.
    void Update();
    bool UpdateCamera();
    void SetOcclusionPercentage();
    void KillMe();
    void SetOffset(const VECTOR3D& offset) { m_vOffset = offset; }
    const VECTOR3D& GetOffset() const { return m_vOffset; }

    static void UpdateAllFlares();
    static int DrawFlares();
    static LensFlare* Get(const Object* object);

    const VECTOR2D& GetScreenPosition() const { return m_vScreen; }
    bool Obscured() const { return m_bHidden != 0; }
    unsigned short OcclusionPercentage() const { return m_usOcclusion; }
    int CenterFlare() const { return m_iCenterFlare; }
    int NumFlares() const { return m_iNumFlares; }
    bool IsAttached() const { return m_bAttached != 0; }
    Object* GetAttached() const { return m_olAttached.GetObjectConst(); }
    float GetBrightness() const { return m_rBrightness; }
    float GetFade() const { return m_rFade; }
    float GetScale() const { return m_rScale; }
    float GetInverseDepth() const { return m_rInvDepth; }
    const DynamicArray<TailPoint, 4>& GetTail() const { return m_daTail; }

    static LensFlareList m_sFlareList;
    static DynamicArray<ZBufferOcclusionEntry, 4> m_sZlist;

private:
    void DrawSun(float visible, class LensFilterHandler* filter, bool* requested);
    void DrawTracer(float visible);

    unsigned short m_usOcclusion = 255;
    int m_bHidden = 0;
    int m_bAttached = 0;
    int m_iCenterFlare = 3;
    int m_iNumFlares = 0;
    float m_rLastDrawnTime = 0.0f;
    float m_rRemainingLife = 0.0f;
    float m_rLifeTime = 0.0f;
    float m_rScale = 1.0f;
    float m_rBrightness = 1.0f;
    float m_rFade = 1.0f;
    VECTOR2D m_vScreen;
    float m_rInvDepth = 1.0f;
    VECTOR3D m_vOffset;
    ObjectLink m_olAttached;
    DynamicArray<TailPoint, 4> m_daTail;
    // The visible fraction the last depth test found, kept for the frames of a pause.
    float m_rLastVisible = 0.0f;
};
