#include "Game/Level/VisToggler.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Debug/Output.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Shared/DataResource.h"

namespace {

constexpr unsigned int kPrefetchPriority = 6;

}  // namespace

const MessageMap VisToggler::s_msgmap[] = {
    MessageMap::Parameter(Def::MsgShow, &VisToggler::Show),
    MessageMap::Parameter(Def::MsgHide, &VisToggler::Hide),
    MessageMap::Parameter(Def::MsgToggle, &VisToggler::Toggle),
    MessageMap::End(),
};

VisToggler::VisToggler(Object* object) : QFLObject(object) {
    if (object) object->RegisterMessageMap(s_msgmap);
}

int VisToggler::Initialize(const ObjInitParams* params) {
    AddObjectToWorld(params);
    return 0;
}

void VisToggler::RefreshVisibility() {
    if (m_iVisibility == kUndecided) return;
    const bool show = m_iVisibility == kShown;
    LinkWalker links;
    links.SetObject(m_pEngineObject);
    while (Object* o = links.Next()) {
        o->Show(show);
        if (show) o->Prefetch(kPrefetchPriority);
    }
}

int VisToggler::Show(Param_Message*) {
    m_iVisibility = kShown;
    RefreshVisibility();
    return 0;
}

int VisToggler::Hide(Param_Message*) {
    m_iVisibility = kHidden;
    RefreshVisibility();
    return 0;
}

int VisToggler::Toggle(Param_Message*) {
    LinkWalker links;
    links.SetObject(m_pEngineObject);
    bool first = true;
    while (Object* o = links.Next()) {
        const bool shown = !o->IsVisible();
        o->Show(shown);
        if (shown) o->Prefetch(kPrefetchPriority);
        const int state = shown ? kShown : kHidden;
        if (first) {
            m_iVisibility = state;
            first = false;
        } else if (state != m_iVisibility && g_pDebug && g_pDebug->GetOutput()) {
            g_pDebug->GetOutput()->Error(
                "Vis Toggler: Mix 'n Match Visible/Invisible, LOAD/SAVE won't work!");
        }
    }
    return 0;
}

int VisToggler::PostRun() {
    RefreshVisibility();
    return 0;
}

int VisToggler::Save(DataResource* r) {
    r->Write(m_iVisibility);
    return 0;
}

int VisToggler::Load(DataResource* r) {
    r->Read(&m_iVisibility);
    // Applied once the loaded level is whole, when its linked objects stand again.
    if (m_iVisibility != kUndecided) m_pEngineObject->AddToPostRunList();
    return 0;
}
