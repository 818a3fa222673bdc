// The level's light sources: point and spot lights, static or dynamic. A light registers itself in
// the light lists of the landscape layers its bounding sphere touches; objects and terrain choose
// their lights from those lists. The light manager (LightManager.h) owns every light.
#pragma once

#include <cstdint>

#include "Engine/Land/GlobalLighting.h"
#include "Engine/Math/BoundingSphere.h"
#include "Engine/Math/PackedColor.h"
#include "Engine/Math/VECTOR3D.h"

class DataResource;
class Frame;

enum ELightTypes : int {
    eLightNone = 0,
    eLightDirectional = 1,  // only entries of an active light list
    eLightPoint = 2,
    eLightDynamicPoint = 3,
    eLightSpot = 4,
    eLightDynamicSpot = 5,
};

class LightSource {
public:
    enum : uint32_t {
        kDynamic = 0x01,
        kMoved = 0x08,
        kCastShadow = 0x10,
        kShouldSave = 0x40,
        kAssociated = 0x80,
    };

    LightSource();
    virtual ~LightSource();
    LightSource(const LightSource&) = delete;
    LightSource& operator=(const LightSource&) = delete;

    // ---- virtual operations, in slot order ----
    virtual void SetPosition(const Frame& frame);
    // The sphere that bounds the lit volume; a per-class buffer that the next call overwrites.
    virtual const BoundingSphere& GetBoundingSphere() const = 0;
    virtual void DebugRender() const = 0;
    virtual void RemoveFromLayers();
    virtual void AddToLayers();
    virtual void Save(DataResource* stream);
    virtual void Load(DataResource* stream);

    void RemoveFromLayers(int layer, const VECTOR3D& centre, float radius);
    // A light of the saved record's type, read from the stream; null for an unknown type.
    static LightSource* LoadLightSource(DataResource* stream);

    ELightTypes GetType() const { return m_eType; }
    void SetType(ELightTypes type) { m_eType = type; }
    bool IsPointLight() const { return m_eType == eLightPoint || m_eType == eLightDynamicPoint; }
    bool IsSpotLight() const { return m_eType == eLightSpot || m_eType == eLightDynamicSpot; }
    void SetColor(float r, float g, float b) {
        m_afColor[0] = r;
        m_afColor[1] = g;
        m_afColor[2] = b;
    }
    void SetColor(PackedColor c);
    const float* GetColor() const { return m_afColor; }
    VECTOR3D GetColorVector() const { return VECTOR3D(m_afColor[0], m_afColor[1], m_afColor[2]); }
    void SetId(int id) { m_iId = id; }
    int GetId() const { return m_iId; }
    const VECTOR3D& GetPosition() const { return m_vPosition; }
    float GetPositionX() const { return m_vPosition.x; }
    float GetPositionY() const { return m_vPosition.y; }
    float GetPositionZ() const { return m_vPosition.z; }
    int GetLayer() const { return m_iLayer; }
    void SetLayer(int layer) { m_iLayer = layer; }
    uint32_t GetFlags() const { return m_dwFlags; }

    bool IsDynamic() const { return (m_dwFlags & kDynamic) != 0; }
    bool HasMoved() const { return (m_dwFlags & kMoved) != 0; }
    void Moved(bool on) { SetFlag(kMoved, on); }
    bool IsCastingShadow() const { return (m_dwFlags & kCastShadow) != 0; }
    void CastShadow(bool on) { SetFlag(kCastShadow, on); }
    bool ShouldSave() const { return (m_dwFlags & kShouldSave) != 0; }
    void SetShouldSave(bool on) { SetFlag(kShouldSave, on); }
    bool IsAssociated() const { return (m_dwFlags & kAssociated) != 0; }

protected:
    void SetFlag(uint32_t bit, bool on) { m_dwFlags = on ? (m_dwFlags | bit) : (m_dwFlags & ~bit); }
    PackedColor DebugColour() const;

    ELightTypes m_eType;
    float m_afColor[3];
    VECTOR3D m_vPosition;
    int m_iId;
    uint32_t m_dwFlags;
    int m_iLayer;
};

class PointLightSource : public LightSource {
public:
    PointLightSource() { Initialize(); }
    explicit PointLightSource(const Frame& frame);
    explicit PointLightSource(DataResource* stream);

    const BoundingSphere& GetBoundingSphere() const override;
    void DebugRender() const override;
    void Save(DataResource* stream) override;
    // Registers the light where it now is and relights the landscape under it.
    virtual void MarkChanged();

    void Initialize();
    void SetRadius(float r) { m_fRadius = r; }
    float GetRadius() const { return m_fRadius; }

protected:
    float m_fRadius;
};

class DynamicPointLightSource : public PointLightSource {
public:
    explicit DynamicPointLightSource(const Frame& frame);
    explicit DynamicPointLightSource(DataResource* stream);
    ~DynamicPointLightSource() override;

    void Save(DataResource* stream) override;
    // Leaves the layers it was registered in (the last registration), not those of where it is now,
    // so that a light moved since its last MarkChanged leaves no stale entry.
    void RemoveFromLayers() override;
    void MarkChanged() override;

    const VECTOR3D& GetLastPosition() const { return m_vLastPosition; }
    float GetLastRadius() const { return m_fLastRadius; }

private:
    VECTOR3D m_vLastPosition;
    float m_fLastRadius;
};

// A truncated cone: a start disc of radius r0 at the frame position, an end disc of radius r1 at
// distance L along the direction; the apex (the light's position) lies Ls behind the start disc.
class SpotLightSource : public LightSource {
public:
    // The end radius is kept above the start radius (by at least 0.1), as ResetEndRadius keeps it:
    // the cone's ratios divide by their difference.
    SpotLightSource(const Frame& frame, float length, float startRadius, float endRadius);
    explicit SpotLightSource(DataResource* stream);

    void SetPosition(const Frame& frame) override;
    const BoundingSphere& GetBoundingSphere() const override;
    void DebugRender() const override;
    void Save(DataResource* stream) override;

    const VECTOR3D& GetDirection() const { return m_vDirection; }
    float Get1_R() const { return m_f1_R; }
    float Get1_Lp() const { return m_f1_Lp; }
    float GetLs() const { return m_fLs; }
    float GetLength() const { return m_fL; }
    float GetStartRadius() const { return m_fR0; }
    float GetEndRadius() const { return m_fR1; }

protected:
    void ComputeCone();

    VECTOR3D m_vDirection;
    float m_f1_R;
    float m_f1_Lp;
    float m_fLs;
    float m_fL;
    float m_fR0;
    float m_fR1;
};

class DynamicSpotLightSource : public SpotLightSource {
public:
    DynamicSpotLightSource(const Frame& frame, float length, float startRadius, float endRadius);
    explicit DynamicSpotLightSource(DataResource* stream);
    ~DynamicSpotLightSource() override;

    void SetPosition(const Frame& frame) override;
    virtual void ResetLength(float length);
    virtual void ResetEndRadius(float radius);
    // Keeps the start disc where it is while the cone changes, and registers the light again.
    void ResetPosition();
};
