// LensFilterHandler: the one full-screen tint of the world view, a colour and an alpha drawn over
// the world after the lens flares. Screen faders, lens flares, the movie player and the death
// filter ask for it by priority; the highest asking holds it.
#pragma once

#include "Engine/Math/PackedColor.h"
#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjectLink.h"

class Object;

class LensFilterHandler {
public:
    // Priorities of the requesters.
    enum : int {
        kPriorityLensFlare = 2,
        kPriorityLensFlareClear = 3,
        kPriorityNormal = 5,
        kPriorityDeath = 8,
        kPriorityTamble = 10,
        kPriorityMovie = 11,
    };

    void Init();
    // True when the requester may set the filter now; it then holds it at `priority`.
    bool VerifyPriority(Object* requester, int priority);
    // From the holder, or with null: the filter goes off and is free.
    void DisableFilter(Object* requester);
    float GetLensFilterAlpha() const;
    // 0 drawn (or nothing to draw), -8 without a display, -9 without a camera or its game object.
    int DrawFilter();
    void Update();
    void UpdateDeath(Object* requester, float time, float duration);
    // A flash of `peak` alpha over `duration` seconds: up, held, down.
    void StartTimedFlash(float peak, float duration);

    Object* GetHolder() const { return m_olHolder.GetObjectConst(); }
    int GetCurrentPriority() const { return m_iCurrentPriority; }
    float GetAlpha() const { return m_rAlpha; }
    PackedColor GetColor() const { return m_Color; }
    bool IsPositional() const { return m_bPositional != 0; }
    bool GetDrawFlag() const { return m_bDraw != 0; }
    bool IsTimedFlash() const { return m_bTimedFlash != 0; }

    void SetColor(PackedColor c) { m_Color = c; }
    void SetAlpha(float alpha) { m_rAlpha = alpha; }
    void SetDrawFlag(bool on) { m_bDraw = on ? 1 : 0; }
    void SetPositional(bool on) { m_bPositional = on ? 1 : 0; }
    void SetPosition(const VECTOR3D& at, float inner, float outer, int exponent) {
        m_vPosition = at;
        m_rInnerDistance = inner;
        m_rOuterDistance = outer;
        m_iExponent = exponent;
    }

private:
    PackedColor m_Color;
    unsigned int m_dwUnused = 0;
    VECTOR3D m_vPosition;
    int m_bPositional = 0;
    int m_bTimedFlash = 0;
    int m_bDraw = 0;
    int m_iExponent = 2;
    float m_rAlpha = 0.0f;
    float m_rUnused = 0.0f;
    float m_rTimeLeft = 0.0f;
    float m_rDuration = 0.0f;
    float m_rPeakAlpha = 0.0f;
    float m_rInnerDistance = 0.0f;
    float m_rOuterDistance = 0.0f;
    ObjectLink m_olHolder;
    int m_iCurrentPriority = 0;
};
