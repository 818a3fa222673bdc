// PlayAnimBehavior: plays one animation on one channel of the NPC and reports that it finished when
// the NPC says its main animation is done (or, on a watched channel, when the actor does). The leaf
// of every one-off animation of the other behaviours.
#pragma once

#include "Game/Behavior/Behavior.h"
#include "Shared/DataTypes.h"

class Npc;

struct PlayAnimInit : BehaviorInit {
    DataUnitID m_idAnim = 0;
    int m_iChannel = 0;
    float m_rTransTime = -1.0f;
    float m_rStartTime = -1.0f;
    float m_rSpeed = 1.0f;
    unsigned int m_eFlags = 0;
    int m_ePriority = 5;
    int m_fHold = 0;  // do not end on seeing the channel's animation done
    int m_fWatchChannel = 0;
};

class PlayAnimBehavior : public Behavior {
public:
    PlayAnimBehavior(int id, BodyResources resources, BehaviorManager* manager)
        : Behavior(id, resources, manager) {}

    void Start(BehaviorInit* init) override;
    void Start() override { SendToParent(kFailed, nullptr); }
    void Update() override;
    int ProcessMessage(Param_Message* message) override;
    int Save(DataResource* r) override;
    int Load(Object* owner, DataResource* r) override;
    const char* GetString() const override { return "PlayAnim"; }

    DataUnitID GetAnim() const { return m_idAnim; }
    int GetChannel() const { return m_iChannel; }
    bool IsHeld() const { return m_fHold != 0; }

    // The NPC a behaviour of this manager drives, or null.
    static Npc* NpcOf(const BehaviorManager* manager);

private:
    void Finish();

    DataUnitID m_idAnim = 0;
    int m_iChannel = 0;
    int m_fHold = 0;
    int m_fWatchChannel = 0;
};
