// MessageRelay: an invisible level object that passes an accepted message on to all the objects it
// is linked to, or to a chosen number of them in link order or at random; it may end itself after
// a number of accepted messages. It runs nothing per frame.
#pragma once

#include "Engine/World/ObjectLink.h"
#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Shared/Dynarray.h"

class MessageRelay : public QFLObject {
public:
    using Def = MessageRelayDef;
    // The choices of Method.
    enum Method { kSequential = 0, kRandom = 1, kRandomNoRepeat = 2 };

    explicit MessageRelay(Object* object);
    ~MessageRelay() override;
    int Initialize(const ObjInitParams* params) override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;
    int RestoreMethod() const override;

    int Triggered(Param_Message* message);
    int Enable(Param_Message* message);
    int Disable(Param_Message* message);
    int Destroy(Param_Message* message);

    bool IsEnabled() const { return m_bEnabled; }
    int GetRemainingLifetime() const { return m_iLifetime; }
    int NumTargets() const { return m_Targets.Count(); }
    Object* GetTarget(int index) { return m_Targets[index].GetObject(); }

private:
    void BuildTargets();

    static const MessageMap s_msgmap[];

    bool m_bEnabled = false;
    int m_iLifetime = 0;                    // accepted messages left; 0 is no limit
    DynamicArray<ObjectLink, 4> m_Targets;  // still due a message under the chosen method
};
