// ThresholdTrigger: the shared half of the health and mana threshold triggers. Linked to its host
// and the host back to it, the trigger listens to the host's change notices and sends its message
// when the value crosses the threshold the chosen way, once or at every crossing.
#pragma once

#include "Engine/World/ObjectLink.h"
#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"

class ThresholdTrigger : public QFLObject {
public:
    // The health and mana definitions share their four parameters' places.
    using Def = HealthThresholdTriggerDef;
    static_assert(ManaThresholdTriggerDef::ManaThreshold == Def::HealthThreshold &&
                  ManaThresholdTriggerDef::ThresholdMethod == Def::ThresholdMethod &&
                  ManaThresholdTriggerDef::DestroyWhenSent == Def::DestroyWhenSent &&
                  ManaThresholdTriggerDef::Message == Def::Message);
    enum Method { kBelow = 0, kAbove = 1 };

    explicit ThresholdTrigger(Object* object) : QFLObject(object) {}
    ~ThresholdTrigger() override;
    int Initialize(const ObjInitParams* params) override;
    int Run() override;
    int ReceiveMessage(Param_Message* message) override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;

    Object* GetHostObject() { return m_Host.GetObject(); }
    float GetPreviousValue() const { return m_fPrevious; }

protected:
    // What the subclass watches: whether an object can be its host, the host's value, the notice
    // number the host sends when the value changes, and the report for a host of the wrong kind.
    virtual bool IsHost(Object* object) const = 0;
    virtual float ValueOf(Object* host) const = 0;
    virtual unsigned int Notice() const = 0;
    virtual const char* WrongHostText() const = 0;

private:
    float m_fPrevious = 0.0f;
    ObjectLink m_Host;
    bool m_bHaveValue = false;  // the previous value was read from the host
};
