#include "Game/GUI/SubtitleTextbox.h"

#include "Engine/Core/GameState.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/TemplateDataBase.h"

namespace {
using Def = SubtitleTextbox::Def;
}  // namespace

SubtitleTextbox::SubtitleTextbox(int templateId) : GUIControl_Textbox(templateId, 0) {
    SetStatus(eGUIHidden);
    m_iPriority = kPriority;
}

void SubtitleTextbox::StartSubtitle(int soundId) {
    m_fTargetAlpha = -1.0f;
    SetAlpha(1.0f);
    m_SoundId = static_cast<DataUnitID>(soundId);
    char text[kMaxText] = {};
    if (g_pSounddb) g_pSounddb->Sound_GetSubtitle(m_SoundId, text, kMaxText);
    SetText(text);
    if (text[0] != 0)
        SetStatus(eGUIInactive);
    else
        KillSubtitle();
}

void SubtitleTextbox::KillSubtitle() { StartFade(0.0f, 1.0f); }

bool SubtitleTextbox::Setup() {
    if (!GetTemplate() || !GUIControl_Textbox::Setup()) return false;
    const float length = g_pSounddb ? g_pSounddb->Sound_GetLength(m_SoundId) : 0.0f;
    const float total = GetTotalHeight();
    const float height = m_vSize.y;
    m_fSoundLength = length;
    m_fScrolled = 0.0f;
    // A sound without a length gives the text no time to scroll in.
    if (length <= 0.0f || total <= 0.0f) {
        m_fScrollSpeed = 0.0f;
        m_fScrollDelay = 0.0f;
    } else {
        m_fScrollSpeed = -total / length;
        m_fScrollDelay = height * ParamFloat(Def::StartScrollPercent, 65.0f) * (length * 0.01f) / total;
    }
    m_fClock = -m_fScrollDelay;
    return true;
}

int SubtitleTextbox::Update() {
    if (!GetTemplate()) return 0;
    if (m_fAlpha < 0.01f) SetStatus(eGUIHidden);
    if (!m_bSetupComplete) return 0;
    const float step = g_GameState.GetTimeStep();
    m_fClock += step;
    const float target = m_fClock * m_fScrollSpeed;
    const int move = static_cast<int>(target - m_fScrolled);
    const float total = GetTotalHeight(), height = m_vSize.y;
    if (m_fClock > 0.0f && -target < total - height && height + GetLineHeight() < total) {
        MoveChildrenBy({0.0f, static_cast<float>(move)});
        m_fScrolled += static_cast<float>(move);
    }
    const float fade = ParamFloat(Def::FadeTime, 0.5f);
    if (ParamFloat(Def::PauseTime, 2.0f) + m_fSoundLength < m_fClock + m_fScrollDelay && fade > 0.0f) {
        m_fTargetAlpha = 0.0f;
        m_fFadeRate = -m_fAlpha / fade;
    }
    if (m_fAlpha < 0.01f) {
        m_fTargetAlpha = 0.0f;
        m_fFadeRate = -m_fAlpha;
    }
    return GUIControl_Textbox::Update();
}
