// Mechanism: a level object that slides along one of its axes and turns about one, each motion
// with its own speed profile, reversal, pauses, sounds and end messages, and that hurts what it
// strikes. It runs from its first start message until both motions rest.
#pragma once

#include "Engine/Math/Frame.h"
#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Level/MechanismMotion.h"

class Mechanism : public QFLObject {
public:
    using Def = MechanismDef;
    static constexpr unsigned int kClassId = Def::kClassId;
    enum DamageDirection { kForwardOnly = 0, kBackwardOnly = 1, kForwardAndBackward = 2 };

    explicit Mechanism(Object* object);
    ~Mechanism() override;
    int Initialize(const ObjInitParams* params) override;
    int Run() override;
    int Detect() override { return 0; }
    int ReceiveCollision(Param_Collide* collide) override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;
    int RestoreMethod() const override { return kRestoreFull; }

    void SetRun();
    int SlideToStart(Param_Message* message);
    int SlideToEnd(Param_Message* message);
    int StopSlide(Param_Message* message);
    int ResumeSlide(Param_Message* message);
    int RotatePositive(Param_Message* message);
    int RotateNegative(Param_Message* message);
    int StopRotate(Param_Message* message);
    int ResumeRotate(Param_Message* message);

    // "+tracemechanisms" on the command line: a line a mechanism a frame while it runs, its
    // template, place, the slide's and the turn's positions and phases.
    static bool s_bTrace;

    MechanismMotion& GetSlide() { return m_Slide; }
    MechanismMotion& GetRotation() { return m_Rotation; }
    const VECTOR3D& GetSlideAxis() const { return m_vSlideAxis; }
    const Frame& GetBaseFrame() const { return m_BaseFrame; }
    const Frame& GetLastFrame() const { return m_LastFrame; }

private:
    void Trace() const;
    bool SlideHeadsToEnd() const;
    bool SlideHeadsToStart() const;

    static const MessageMap s_msgmap[];

    VECTOR3D m_vSlideAxis;
    Frame m_BaseFrame;
    Frame m_LastFrame;
    MechanismMotion m_Slide;
    MechanismMotion m_Rotation;
};
