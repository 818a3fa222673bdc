// MorphingModel: scenery whose shape blends over time through a list of key models (growing,
// melting, shifting), forwards or backwards, looping or stopping at the ends, with a fade, a
// generator spawned at a chosen time and a sound. It runs every frame; its vertices change only
// while it is seen.
#pragma once

#include "Engine/World/ObjectLink.h"
#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Shared/Dynarray.h"

class Model;

class MorphingModel : public QFLObject {
public:
    using Def = MorphingModelDef;
    enum : unsigned int {
        kStopped = 0x1,
        kLooping = 0x2,
        kDestroyAtEnd = 0x4,
        kUseBounds = 0x8,
        kSetUpAgain = 0x10,
        kForwards = 0x20,
        kOutOfWorld = 0x40,
    };
    // The game messages of the ring's effect.
    static constexpr unsigned int kMsgReset = 0x2009;
    static constexpr unsigned int kMsgSetTime = 0x2051;

    explicit MorphingModel(Object* object);
    ~MorphingModel() override;
    int Initialize(const ObjInitParams* params) override;
    int Run() override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;
    int RestoreMethod() const override { return kRestoreFull; }

    int HandleMessageOn(Param_Message*);
    int HandleMessageOff(Param_Message*);
    int HandleMessageReverse(Param_Message*);
    int HandleMessageReset(Param_Message*);
    int HandleMessageSetTime(Param_Message* message);

    void SetMorphTime(int segment, float seconds);
    void Reset() { m_fCurrentTime = 0.0f; }
    void Kill() { m_fCurrentTime = m_fTotalTime; }
    bool DoesAddToWorld() const { return (m_Flags & kOutOfWorld) == 0; }
    void ShouldAddToWorld(bool on);
    void StopSound(bool force);

    float GetTotalTime() const { return m_fTotalTime; }
    float GetCurrentTime() const { return m_fCurrentTime; }
    int GetCurrentSegment() const { return m_iCurrentSegment; }
    int GetSoundHandle() const { return m_iSound; }
    const DynamicArray<float, 4>& GetMorphTimes() const { return m_Times; }

private:
    // The object's own copy of the current key model, its bounds following that model's; false
    // while the key model is not loaded or does not fit.
    bool SetupMorphTargetModel(bool relink);
    Model* KeyModel(int index) const;
    void ReadFlags();
    void Blend(int from, int to, float f);
    int KeyCount() const;

    static const MessageMap s_msgmap[];

    float m_fTotalTime = 0.0f;
    float m_fCurrentTime = 0.0f;
    float m_fSoundCountdown = 0.0f;
    float m_fFadeStart = 0.0f;
    float m_fFadeLength = 0.0f;
    int m_iCurrentSegment = 0;
    int m_iSound = 0;
    ObjectLink m_olParent;
    DynamicArray<float, 4> m_Times;
};
