#include "Game/Camera/ScreenFader.h"

#include "Engine/Core/GameState.h"
#include "Engine/World/TemplateDataBase.h"
#include "Engine/Math/PackedColor.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/ObjInitParams.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Game/Camera/GameCamera.h"
#include "Game/Camera/LensFilterHandler.h"
#include "Shared/DataResource.h"

namespace {

// What the fader does where its template lacks a parameter.
constexpr struct {
    float gameToColorTime = 1.0f;
    float fullColorDuration = 2.0f;
    float colorToGameTime = 1.0f;
    int activateImmediately = 1;
    unsigned int color = 0xFFFFFF;
    int priority = 0;
    int visFilterMsg = 0x11;
} kDefault;

// "Normal", "Death", "Tamble".
constexpr int kPriorities[3] = {LensFilterHandler::kPriorityNormal, LensFilterHandler::kPriorityDeath,
                                LensFilterHandler::kPriorityTamble};

constexpr float kHeld = -1.0f;

}  // namespace

const MessageMap ScreenFader::s_msgmap[] = {
    MessageMap::Parameter(Def::DestroyMessage, &ScreenFader::DestroyMessage),
    MessageMap::Parameter(Def::ActivateMessage, &ScreenFader::ActivateMessage),
    MessageMap::Parameter(Def::VisFilterMsg, &ScreenFader::VisTestMessage),
    MessageMap::End(),
};

ScreenFader::ScreenFader(Object* object) : QFLObject(object) {
    if (object) object->RegisterMessageMap(s_msgmap);
}

ScreenFader::~ScreenFader() {
    if (LensFilterHandler* filter = CameraFilter()) filter->DisableFilter(m_pEngineObject);
    if (Object* vis = m_olVisFilter.GetObject())
        if (!vis->IsDestroyed()) vis->Destroy();
    m_olVisFilter.ReleaseObject();
}

bool ScreenFader::Is(const Object* object) {
    const ObjectTemplate* row = object ? g_Templatedb(object->GetTemplateIndex()) : nullptr;
    return row && row->GetClassId() == kClassId;
}

ScreenFader* ScreenFader::Get(const Object* object) {
    return Is(object) ? dynamic_cast<ScreenFader*>(object->GetQFLObjectUnchecked()) : nullptr;
}

LensFilterHandler* ScreenFader::CameraFilter() {
    Object* camera = g_pObjectManager ? g_pObjectManager->GetCameraObject() : nullptr;
    GameCamera* game = camera ? GameCamera::Get(camera) : nullptr;
    return game ? game->GetLensFilterHandler() : nullptr;
}

// The length of the phase `state` (1 to 3), from its template parameter.
float ScreenFader::PhaseLength(int state) const {
    switch (state) {
        case kGameToColor:
            return ParamFloat(Def::GameToColorTime, kDefault.gameToColorTime);
        case kFullColor:
            return ParamFloat(Def::FullColorDuration, kDefault.fullColorDuration);
        default:
            return ParamFloat(Def::ColorToGameTime, kDefault.colorToGameTime);
    }
}

int ScreenFader::Initialize(const ObjInitParams*) {
    const int choice = ParamInt(Def::Priority, kDefault.priority);
    m_iPriority = kPriorities[choice >= 0 && choice < 3 ? choice : 0];
    m_rTime = PhaseLength(kGameToColor);
    CreateVisFilter();
    if (ParamInt(Def::ActivateImmediately, kDefault.activateImmediately)) ActivateFader();
    return 0;
}

int ScreenFader::DestroyMessage(Param_Message*) {
    m_pEngineObject->Destroy();
    return 0;
}

int ScreenFader::ActivateMessage(Param_Message*) {
    ActivateFader();
    return 0;
}

int ScreenFader::VisTestMessage(Param_Message*) {
    m_bVisible = 1;
    return 0;
}

void ScreenFader::ActivateFader() {
    if (m_bActivated && m_rTime != kHeld) return;
    // The colour held back at the end has no phase after it: moving it on ends the fader as the end
    // of that phase does, where a fourth state would neither tint nor end.
    if (m_eState == kColorToGame) {
        if (!m_pEngineObject->IsDestroyed()) m_pEngineObject->Destroy();
        return;
    }
    m_bActivated = 1;
    m_eState = static_cast<EState>(m_eState + 1);
    m_rTime = PhaseLength(m_eState);
    m_pEngineObject->SetRunState(Object::kRunAlways);
    if (m_rTime != kHeld) m_rTime += g_GameState.GetTimeStep();
    Run();
}

int ScreenFader::Run() {
    if (m_rTime == kHeld) {
        SetScreenColor(1.0f);
        return 0;
    }
    m_rTime -= g_GameState.GetTimeStep();
    switch (m_eState) {
        case kGameToColor:
            if (m_rTime > 0.0f) {
                SetScreenColor(1.0f - m_rTime / PhaseLength(kGameToColor));
            } else {
                m_eState = kFullColor;
                m_rTime = PhaseLength(kFullColor);
                SetScreenColor(1.0f);
            }
            break;
        case kFullColor:
            if (m_rTime > 0.0f) {
                SetScreenColor(1.0f);
            } else {
                m_eState = kColorToGame;
                m_rTime = PhaseLength(kColorToGame);
            }
            break;
        case kColorToGame:
            if (m_rTime <= 0.0f) {
                if (!m_pEngineObject->IsDestroyed()) m_pEngineObject->Destroy();
            } else {
                SetScreenColor(m_rTime / PhaseLength(kColorToGame));
            }
            break;
        default:
            break;
    }
    return 0;
}

void ScreenFader::SetScreenColor(float alpha) {
    LensFilterHandler* filter = CameraFilter();
    if (!filter) return;
    Object* vis = m_olVisFilter.GetObject();
    if (vis && !vis->IsDestroyed()) {
        m_bVisible = 0;
        GameMessage test(static_cast<unsigned int>(ParamInt(Def::VisFilterMsg, kDefault.visFilterMsg)),
                         nullptr);
        g_pMessage->Message(m_pEngineObject, vis, &test, 12, 7);
    } else {
        m_bVisible = 1;
    }
    if (!m_bVisible) {
        filter->DisableFilter(m_pEngineObject);
        return;
    }
    if (!filter->VerifyPriority(m_pEngineObject, m_iPriority)) return;
    // The template's colour word is in the stored form every colour parameter is kept in.
    const PackedColor read(static_cast<unsigned int>(ParamInt(Def::Color, static_cast<int>(kDefault.color))));
    const auto channel = [](unsigned int v) {
        return static_cast<unsigned int>(static_cast<float>(v) / 255.0f * 255.0f + 0.5f);
    };
    PackedColor tint;
    tint.Set(channel(read.Red()), channel(read.Green()), channel(read.Blue()), 255);
    filter->SetColor(tint);
    filter->SetPositional(false);
    if (alpha == 0.0f) {
        filter->DisableFilter(nullptr);
        return;
    }
    filter->SetAlpha(alpha);
    filter->SetDrawFlag(false);
}

void ScreenFader::CreateVisFilter() {
    const int tmpl = ParamInt(Def::VisFilter, -1);
    if (tmpl < 0 || !g_pObjectManager) return;
    ObjInitParams params;
    params.SetParent(m_pEngineObject);
    Object* made =
        g_pObjectManager->SpawnObject(m_pEngineObject, &m_pEngineObject->GetFrame(), &params, tmpl);
    if (!made) return;
    // The filter's pass comes back to the fader. The fader makes it again when it is made or
    // loaded, so it is never saved itself.
    made->GetLinks().AddLink(m_pEngineObject);
    made->SetObjectWillNeverBeSaved(true);
    m_olVisFilter.ReleaseObject();
    m_olVisFilter.SetObject(made);
}

int ScreenFader::Save(DataResource* r) {
    r->Write(static_cast<unsigned int>(m_eState));
    r->Write(m_rTime);
    r->Write(m_iPriority);
    return 0;
}

int ScreenFader::Load(DataResource* r) {
    unsigned int state = 0;
    r->Read(&state);
    r->Read(&m_rTime);
    r->Read(&m_iPriority);
    m_eState = static_cast<EState>(state);
    CreateVisFilter();
    m_bActivated = 1;
    if (m_rTime != kHeld) m_rTime += g_GameState.GetTimeStep();
    Run();
    return 0;
}

int ScreenFader::RestoreMethod() const {
    return ParamInt(Def::ActivateImmediately, kDefault.activateImmediately) || !m_bActivated
               ? kRestoreLeaveOut
               : kRestoreFull;
}
