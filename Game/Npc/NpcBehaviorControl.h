// NpcBehaviorControl: what an NPC asks of its behaviour tree. The tree and its factory live in the
// behaviour area above the NPCs, which makes the NPC's manager through Make.
#pragma once

class DataResource;
class Object;
class ParamClass;
struct BehaviorInit;
struct Param_Message;

class NpcBehaviorControl {
public:
    virtual ~NpcBehaviorControl() = default;

    virtual void Initialize(Object* owner, int initialTemplate, int defaultTemplate) = 0;
    virtual void Update() = 0;
    virtual bool ProcessMessage(Param_Message* message) = 0;
    virtual bool SendToPushedBehaviors(Param_Message* message) = 0;
    virtual void PushRootBehavior() = 0;
    virtual void PopRootBehavior() = 0;
    virtual bool HasRootBeenPushed() const = 0;
    virtual int ChangeRootBehaviorFromTemplate(int tmpl, BehaviorInit* init, ParamClass* params) = 0;
    virtual int ExecuteBehaviorChanger(Object* changer) = 0;
    virtual void ClearBehaviors() = 0;
    virtual void PurgeDeletedBehaviors() = 0;
    virtual bool ShouldSave() const = 0;
    virtual int Save(DataResource* r) = 0;
    virtual int Load(Object* owner, DataResource* r) = 0;
    virtual int GetRootBehaviorTemplate() const = 0;

    // A new NPC's manager (the behaviour factory's).
    static NpcBehaviorControl* Make();
};
