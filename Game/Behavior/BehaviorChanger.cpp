#include "Game/Behavior/BehaviorChanger.h"

#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Engine/World/OriginalObjectTable.h"
#include "Engine/World/TemplateDataBase.h"

namespace {

constexpr struct {
    int enabled = 1;
    int activateInstantly = 0;
    int appendLocation = 0;
} kDefault;

constexpr int kListEnd = 1;
// More objects than any level chains; a longer chain is cut there.
constexpr int kMaxChain = 200;

// The template and parameters of a chain object; no template (-1) when the object is gone.
void FromObject(Object* o, int& tmpl, ParamClass& params) {
    if (!o) {
        tmpl = -1;
        return;
    }
    tmpl = o->GetTemplateIndex();
    params = o->GetParams();
}

}  // namespace

const MessageMap BehaviorChanger::s_msgmap[] = {
    MessageMap::Parameter(Def::ActivateOnMsg, &BehaviorChanger::HandleMessageActivate),
    MessageMap::Parameter(Def::DisableMsg, &BehaviorChanger::HandleMessageDisable),
    MessageMap::Parameter(Def::EnableMsg, &BehaviorChanger::HandleMessageEnable),
    MessageMap::Parameter(Def::DestroyMsg, &BehaviorChanger::HandleMessageDestroy),
    MessageMap::End(),
};

BehaviorChanger::BehaviorChanger(Object* object) : QFLObject(object) {
    if (!object) return;
    object->RegisterMessageMap(s_msgmap);
    m_fEnabled = ParamInt(Def::Enabled, kDefault.enabled) != 0 ? 1 : 0;
}

int BehaviorChanger::Initialize(const ObjInitParams*) {
    m_pEngineObject->AddToPostRunList();
    return 0;
}

Object* BehaviorChanger::ChainStart(Object* holder, int param) {
    if (!holder || !g_pLevelObj) return nullptr;
    return g_pLevelObj->GetObjectByInstanceId(holder->GetParams().Int(param, 0));
}

int BehaviorChanger::CountChain(Object* first, Object* reporter, int limit) {
    int n = 0;
    for (Object* o = first; o && n < limit; ++n) {
        if (reporter && o->GetLinkManager().GetCount() >= 2)
            reporter->Error("piggy-backed behavior has multiple links! Should only contain one link.");
        Object* next = o->GetLinkManager().GetObject(0);
        // A link back into the chain closes it: each object is counted once.
        for (Object* seen = first; next && seen != o; seen = seen->GetLinkManager().GetObject(0))
            if (seen == next) next = nullptr;
        o = next == o ? nullptr : next;
    }
    return n;
}

int BehaviorChanger::PostRun() {
    m_iNumPiggyBacked =
        CountChain(ChainStart(m_pEngineObject, Def::BehaviorsObjectLink), m_pEngineObject, kMaxChain);
    if (ParamInt(Def::ActivateInstantly, kDefault.activateInstantly) != 0) Activate();
    return 0;
}

int BehaviorChanger::GetTemplateLink(int n) const {
    int count = 0;
    const int* list = ParamList(Def::Behaviors, &count);
    return list && n >= 0 && n < count ? list[n] : -1;
}

Object* BehaviorChanger::GetPiggyLink(int n) {
    Object* o = ChainStart(m_pEngineObject, Def::BehaviorsObjectLink);
    for (int i = 0; o && i < n; ++i) o = o->GetLinkManager().GetObject(0);
    return o;
}

int BehaviorChanger::GetBehaviorFromIndex(int index, int& tmpl, ParamClass& params) {
    int n = 0;
    ParamList(Def::Behaviors, &n);
    const int p = m_iNumPiggyBacked;
    if (index >= n + p) return 1;
    const bool listFirst = ParamInt(Def::LinkedBehaviorsAppendLocation, kDefault.appendLocation) == kListEnd;
    const int listIndex = listFirst ? index : index - p;
    if (listIndex >= 0 && listIndex < n) {
        tmpl = GetTemplateLink(listIndex);
        if (ObjectTemplate* row = g_Templatedb(tmpl)) params = row->GetParams();
        return 0;
    }
    FromObject(GetPiggyLink(listFirst ? index - n : index), tmpl, params);
    return 0;
}

void BehaviorChanger::Activate() {
    if (!m_fEnabled || !g_pMessage) return;
    GameMessage follow(kMsgFollowChanger, nullptr);
    g_pMessage->SendEx(m_pEngineObject, &follow, sizeof follow, 1);
}

int BehaviorChanger::HandleMessageActivate(Param_Message*) {
    Activate();
    return 0;
}

int BehaviorChanger::HandleMessageEnable(Param_Message*) {
    m_fEnabled = 1;
    return 0;
}

int BehaviorChanger::HandleMessageDisable(Param_Message*) {
    m_fEnabled = 0;
    return 0;
}

int BehaviorChanger::HandleMessageDestroy(Param_Message*) {
    m_pEngineObject->Destroy();
    return 0;
}
