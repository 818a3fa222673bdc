// BehaviorChanger: a level object that steers the NPCs it links to. Activated, it tells each of
// them to follow its sequence of root behaviours: the templates of its list and the placed
// behaviours of its chain, either way round. Its override lists take part in the template search of
// every NPC that follows it.
#pragma once

#include "Engine/World/QFLObject.h"
#include "Game/Behavior/BehaviorSequence.h"
#include "Game/GeneratedFiles/Definitions.h"

class BehaviorChanger : public QFLObject, public BehaviorSequence {
public:
    using Def = BehaviorChangerDef;
    static constexpr int kMsgFollowChanger = 0x2007;

    explicit BehaviorChanger(Object* object);
    int Initialize(const ObjInitParams* params) override;
    int PostRun() override;
    int RestoreMethod() const override { return kRestoreAsLevel; }

    // Entry `index` of the sequence: 0 with its template and parameters, 1 just past the end.
    int GetBehaviorFromIndex(int index, int& tmpl, ParamClass& params) override;
    int GetTemplateLink(int n) const;
    // The n-th object of the chain (0: the one the chain parameter names), or null.
    Object* GetPiggyLink(int n);
    int GetNumPiggyBacked() const { return m_iNumPiggyBacked; }
    bool IsEnabled() const { return m_fEnabled != 0; }

    int HandleMessageActivate(Param_Message* message);
    int HandleMessageEnable(Param_Message* message);
    int HandleMessageDisable(Param_Message* message);
    int HandleMessageDestroy(Param_Message* message);

    // The placed object a chain parameter of the holder names by its level instance id, or null.
    static Object* ChainStart(Object* holder, int param);
    // The chain's length from its first object along each object's first link, at most `limit`;
    // an object met again ends it. An object of several links is reported on `reporter`, if any.
    static int CountChain(Object* first, Object* reporter, int limit);

private:
    void Activate();

    static const MessageMap s_msgmap[];

    int m_iNumPiggyBacked = 0;
    int m_fEnabled = 0;
};
