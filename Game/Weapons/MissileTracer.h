// MissileTracer: the streak behind a flying missile, a model stretched along its axis 2 from
// where the segment began to the missile. At its maximum length it stops growing and follows, or
// breaks off: the old piece stays where it was and a new piece of the same template starts at the
// missile. Pieces fade in when they appear and out when told, when a streak has too many, or when
// their missile is gone.
#pragma once

#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjectLink.h"
#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"

class MissileTracer : public QFLObject {
public:
    using Def = MissileTracerDef;

    explicit MissileTracer(Object* object) : QFLObject(object) {}
    ~MissileTracer() override;

    int Initialize(const ObjInitParams* params) override;
    int Detect() override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;
    int RestoreMethod() const override { return kRestoreFull; }

    bool FadeIn();
    bool FadeOut();
    void StartFading();
    bool IsFadingOut() const { return m_fFadeOutLeft >= 0.0f; }
    bool IsFadingIn() const { return !IsFadingOut() && m_fFadeInLeft > 0.0f; }
    int GetNumBrokenOff() const;
    Object* GetOldestBrokenOff();
    Object* GetSpawner() { return m_olSpawner.GetObject(); }
    bool IsBrokenOff() const { return m_bBrokenOff != 0; }
    float GetBaseLength() const { return m_fBaseLength; }
    const VECTOR3D& GetStartPoint() const { return m_vStart; }

    static bool Is(const Object* object);
    static MissileTracer* Get(const Object* object);

private:
    // The model's own length along axis 2, once the model is loaded.
    bool TakeBaseLength();

    VECTOR3D m_vStart;
    ObjectLink m_olMissile;
    ObjectLink m_olSpawner;
    float m_fFadeInLeft = 0.0f;
    float m_fFadeOutLeft = -1.0f;
    float m_fBaseLength = 0.0f;
    int m_bBrokenOff = 0;
};
