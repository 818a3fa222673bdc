#include "Game/Sky/FogSwitcher.h"

#include "Engine/Core/GameState.h"
#include "Engine/World/Object.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Sky/Sky.h"
#include "Shared/DataResource.h"

namespace {

// What the switcher does where its template lacks a parameter.
constexpr struct { float switchTime = 5.0f; } kDefault;

}  // namespace

ObjectLink FogSwitcher::sm_olCurrentSwitcher;

const MessageMap FogSwitcher::s_msgmap[] = {
    MessageMap::Parameter(Def::ActivateMsg, &FogSwitcher::Activate),
    MessageMap::Parameter(Def::ReverseMsg, &FogSwitcher::Reverse),
    MessageMap::End(),
};

FogSwitcher::FogSwitcher(Object* object) : QFLObject(object) {
    if (object) object->RegisterMessageMap(s_msgmap);
}

bool FogSwitcher::IsCurrent() const {
    return m_pEngineObject && sm_olCurrentSwitcher.GetObject() == m_pEngineObject;
}

// Idle from the start: a switcher created running would blend, on a message before its first
// run, from start parameters it never took.
int FogSwitcher::Initialize(const ObjInitParams*) {
    m_fElapsed = 0.0f;
    m_iPreviousTemplate = -1;
    m_pEngineObject->SetRunState(Object::kRunNever);
    return 0;
}

void FogSwitcher::Begin(int target, int previous) {
    m_pEngineObject->SetRunState(Object::kRunAlways);
    m_fElapsed = 0.0f;
    m_Start = g_SkyProps.GetActiveParams();
    m_iPreviousTemplate = previous;
    g_SkyProps.SetCurrentTemplate(target);
    SetupSkyOrder();
}

int FogSwitcher::Activate(Param_Message*) {
    sm_olCurrentSwitcher.SetObject(m_pEngineObject);
    if (m_pEngineObject->DoesRun()) return 0;
    Begin(ParamInt(Def::NewSkyPropsTemplate, -1), g_SkyProps.GetCurrentTemplate());
    return 0;
}

int FogSwitcher::Reverse(Param_Message*) {
    sm_olCurrentSwitcher.SetObject(m_pEngineObject);
    if (m_pEngineObject->DoesRun() || m_iPreviousTemplate == -1) return 0;
    Begin(m_iPreviousTemplate, ParamInt(Def::NewSkyPropsTemplate, -1));
    return 0;
}

int FogSwitcher::Run() {
    if (!IsCurrent()) {
        Initialize(nullptr);
        return 0;
    }
    m_fElapsed += g_GameState.GetTimeStep();
    const float length = ParamFloat(Def::SwitchTime, kDefault.switchTime);
    // A switch time of 0 or less completes in the first frame.
    float t = length > 0.0f ? m_fElapsed / length : 1.0f;
    if (!(t < 1.0f)) t = 1.0f;
    g_SkyProps.SetActiveParams(&m_Start, g_SkyProps.GetCurrentTemplate(), t, m_iPreviousTemplate);
    g_SkyProps.SetRepaint(true);
    if (t >= 1.0f) m_pEngineObject->SetRunState(Object::kRunNever);
    return 0;
}

void FogSwitcher::SetupSkyOrder() {
    const int index = g_SkyProps.GetCurrentTemplate();
    if (index < 0 || index >= g_Templatedb.Size()) return;
    g_Templatedb.ResolveTemplate(index, nullptr);
    ObjectTemplate* row = g_Templatedb.GetTemplate(index);
    if (!row) return;
    int p = 0;
    for (int i = 0; i < g_SkyProps.GetSkyCount(); ++i) {
        Object* object = g_SkyProps.GetSky(i);
        if (!object) continue;
        if (object->GetParams().Int(SkySunDef::SkyType, Sky::kAlways) != Sky::kProcedural) break;
        ++p;
    }
    int count = 0;
    const int* list = row->GetParams().List(SkyPropertiesDef::AssociatedSkies, &count);
    for (int k = 0; list && k < count; ++k) {
        for (int j = p; j < g_SkyProps.GetSkyCount(); ++j) {
            Object* object = g_SkyProps.GetSky(j);
            if (!object || static_cast<int>(object->GetTemplateIndex()) != list[k]) continue;
            if (j != p) {
                g_SkyProps.DeleteSky(j);
                g_SkyProps.InsertSky(object, p);
            }
            ++p;
        }
    }
}

int FogSwitcher::RestoreMethod() const {
    return m_pEngineObject && m_pEngineObject->DoesRun() ? kRestoreFull : kRestoreAsLevel;
}

int FogSwitcher::Save(DataResource* r) {
    if (int e = r->Write(m_fElapsed); e != 0) return e;
    return r->Write(static_cast<int>(IsCurrent() ? 1 : 0));
}

// The switcher that drove the sky when saved drives it again: without the link its first run
// would stop the blend at part-blended values.
int FogSwitcher::Load(DataResource* r) {
    float elapsed = 0.0f;
    int current = 0;
    if (r->Read(&elapsed) != 0 || r->Read(&current) != 0) return -9;
    m_fElapsed = elapsed;
    m_Start = g_SkyProps.GetActiveParams();
    m_iPreviousTemplate = -1;
    if (current) {
        m_iPreviousTemplate = g_SkyProps.GetCurrentTemplate();
        g_SkyProps.SetCurrentTemplate(ParamInt(Def::NewSkyPropsTemplate, -1));
        sm_olCurrentSwitcher.SetObject(m_pEngineObject);
    }
    return 0;
}
