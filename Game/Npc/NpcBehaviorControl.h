// NpcBehaviorControl: what an NPC asks of its behaviour tree. The tree and its factory live in the
// behaviour area above the NPCs, which makes the NPC's manager through Make.
#pragma once

#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjectLink.h"
#include "Shared/DataTypes.h"

class DataResource;
class Object;
class ParamClass;
struct Param_Message;

// The start arguments of a behaviour and the result a child attaches to a report; each behaviour
// that takes or gives one derives its own record.
struct BehaviorInit {};
struct BehaviorRetVal {};

// The start records the NPC itself fills: the stun time of a full-body hit reaction, the animation
// of a death.
struct HitReactInit : BehaviorInit {
    float stunTime = 0.0f;
};
struct DeathInit : BehaviorInit {
    DataUnitID anim = 0;
};
// A conversation's start: whom to talk to (none: the behaviour chooses), and where to stand and
// look when a handler placed the NPC.
struct InitiateConversationInit : BehaviorInit {
    ObjectLink listener;
    int talkToListener = 0;
    VECTOR3D standPoint;
    VECTOR3D lookPoint;
};

class NpcBehaviorControl {
public:
    virtual ~NpcBehaviorControl() = default;

    virtual void Initialize(Object* owner, int initialTemplate, int defaultTemplate) = 0;
    virtual void Update() = 0;
    virtual bool ProcessMessage(Param_Message* message) = 0;
    virtual bool SendToPushedBehaviors(Param_Message* message) = 0;
    virtual void PushRootBehavior() = 0;
    virtual void PopRootBehavior() = 0;
    // Ends the tree pushed aside, if any, without bringing it back.
    virtual void DropPushedRoot() = 0;
    virtual bool HasRootBeenPushed() const = 0;
    virtual int ChangeRootBehaviorFromTemplate(int tmpl, BehaviorInit* init, ParamClass* params) = 0;
    virtual int ExecuteBehaviorChanger(Object* changer) = 0;
    virtual void ClearBehaviors() = 0;
    // The nodes of the id take their template again at their next update.
    virtual void ResetBehavior(int id) = 0;
    virtual void PurgeDeletedBehaviors() = 0;
    virtual bool ShouldSave() const = 0;
    virtual int Save(DataResource* r) = 0;
    virtual int Load(Object* owner, DataResource* r) = 0;
    virtual int GetRootBehaviorTemplate() const = 0;
    // The running tree's names, root first (for traces).
    virtual void GetTreeString(char* buffer, int size) const = 0;

    // A new NPC's manager (the behaviour factory's).
    static NpcBehaviorControl* Make();
};
