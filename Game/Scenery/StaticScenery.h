// Ordinary level scenery: a placed model that can be walked on and collided with (StaticObject),
// an invisible blocker whose collision is chosen per kind of object (InvisibleStatic), and a
// scenery character that plays a list of animations and runs down to a standstill while the camera
// is far away (AnimatingStatic).
#pragma once

#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"

class StaticObject : public QFLObject {
public:
    static constexpr unsigned int kClassId = StaticObjectDef::kClassId;
    using Def = StaticObjectDef;
    static constexpr unsigned int kMsgBurn = 0x2062;
    static constexpr unsigned int kMsgBurnReply = 0x2061;

    explicit StaticObject(Object* object);
    ~StaticObject() override = default;
    int Initialize(const ObjInitParams* params) override;
    int Save(DataResource*) override { return 0; }
    int RestoreMethod() const override { return kRestoreAsLevel; }

    int ReceiveBurnMsg(Param_Message* message);

private:
    static const MessageMap s_msgmap[];
};

class InvisibleStatic : public QFLObject {
public:
    static constexpr unsigned int kClassId = InvisibleStaticObjectDef::kClassId;
    using Def = InvisibleStaticObjectDef;

    explicit InvisibleStatic(Object* object);
    ~InvisibleStatic() override = default;
    int Initialize(const ObjInitParams* params) override;
    int Save(DataResource*) override { return 0; }
    int RestoreMethod() const override { return kRestoreAsLevel; }

    static bool Is(Object* object);
    static InvisibleStatic* Get(Object* object);
    // Whether the other object collides with this blocker.
    bool DoesCollideWith(Object* other) const;
};

class AnimatingStatic : public QFLObject {
public:
    static constexpr unsigned int kClassId = AnimatingStaticDef::kClassId;
    using Def = AnimatingStaticDef;
    enum EPlayMode : int { eRandom = 0, eRandomNoRepeat = 1, eSequential = 2 };
    enum ESlowDown : int { eSlowingDown = -1, eSteady = 0, eSpeedingUp = 1 };

    explicit AnimatingStatic(Object* object);
    ~AnimatingStatic() override = default;
    int Initialize(const ObjInitParams* params) override;
    int Run() override;
    int Load(DataResource* resource) override;
    int Save(DataResource* resource) override;
    int RestoreMethod() const override;

    int HandleMessageEnable(Param_Message* message);
    int HandleMessageDisable(Param_Message* message);
    int HandleBurnMsg(Param_Message* message);

    bool IsEnabled() const { return m_bEnabled != 0; }
    int GetSlowDownState() const { return m_iSlowDown; }
    float GetTargetSpeed() const { return m_fTargetSpeed; }
    int GetSequentialIndex() const { return m_iSequential; }
    int GetLastRandom() const { return m_iLastRandom; }
    // The list index chosen next by the play mode from a list of `count`; -1 for an empty list.
    int ChooseNextIndex(int count);
    bool PlayNextAnimation();

private:
    void PrepareVariables();
    void RunSlowDown();
    int AnimCount() const;

    int m_bEnabled = 0;
    int m_iSequential = 0;
    int m_iSlowDown = eSteady;
    float m_fTargetSpeed = 1.0f;
    float m_fDisableDistance2 = 0.0f;
    float m_fRampRate = 0.0f;
    int m_iLastRandom = -1;

    static const MessageMap s_msgmap[];
};
