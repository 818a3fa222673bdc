#include "Game/HUD/HUDElement.h"

#include "Engine/Core/GameState.h"
#include "Engine/World/TemplateDataBase.h"

namespace {
using Def = HUDElement::BasicDef;
}  // namespace

HUDElement::HUDElement(int templateId) : GUI(templateId) { HUDElement::Init(templateId, 0); }

bool HUDElement::Init(int, int) {
    ObjectTemplate* row = GetTemplate();
    if (row) {
        const ParamClass& p = row->GetParams();
        const float w = DisplayWidth(), h = DisplayHeight();
        m_bTimed = p.Int(Def::Timed, 1) == 1 ? 1 : 0;
        m_fMaxTimeout = p.Float(Def::Timeout, 5.0f);
        m_vSlideStart = {p.Float(Def::SlideStartXPos, 110.0f) * w * 0.01f,
                         p.Float(Def::SlideStartYPos, 110.0f) * h * 0.01f};
        // The raw percentages, not the position the alignment gave.
        m_vFinalSlidePosition = {p.Float(Def::XPos, 0.0f) * w * 0.01f, p.Float(Def::YPos, 0.0f) * h * 0.01f};
    } else {
        m_bTimed = 0;
        m_fMaxTimeout = 0.0f;
    }
    m_fFullAlpha = m_fAlpha;
    m_bDieAfterTimeout = 0;
    m_fTimeRemaining = 0.0f;
    m_fFlashTime = 0.0f;
    m_eSlideState = eSlideNone;
    m_fSlideTime = -1.0f;
    SetStatus(eGUIHidden);
    return row != nullptr;
}

void HUDElement::Show() {
    const float slide = TemplateSlideTime();
    if (m_eSlideState != eSlideDone && slide != 0.0f) SetSlideState(eSlideIn, slide);
    SetStatus(eGUIInactive);
    SetAlphaAll(m_fFullAlpha);
    m_fTimeRemaining = m_fMaxTimeout;
}

void HUDElement::Hide() {
    SetStatus(eGUIHidden);
    m_fTimeRemaining = -1.0f;
    SetSlideState(eSlideNone, -1.0f);
    if (m_bDieAfterTimeout) SetStatus(eGUIEnded);
}

void HUDElement::Flash() { m_fFlashTime = TemplateFlashTime(); }

void HUDElement::SetTimeout(float seconds) {
    m_fMaxTimeout = seconds;
    m_bTimed = seconds >= 0.0f ? 1 : 0;
}

void HUDElement::SetSlideState(ESlideState state, float seconds) {
    if (state == m_eSlideState) return;
    if (m_eSlideState == eSlideIn || m_eSlideState == eSlideOut)
        // A slide reversed half-way takes as long as the part already travelled.
        m_fSlideTime = GetTemplate() ? TemplateSlideTime() - m_fSlideTime : seconds;
    else
        m_fSlideTime = seconds;
    m_eSlideState = state;
}

int HUDElement::Update() {
    if (!GetTemplate()) return 0;
    const float step = g_GameState.GetTimeStep();
    const float slide = TemplateSlideTime();
    if (m_eSlideState == eSlideIn || m_eSlideState == eSlideOut) {
        const float f = slide != 0.0f ? m_fSlideTime / slide : 0.0f;
        const VECTOR2D span = m_vSlideStart - m_vFinalSlidePosition;
        const VECTOR2D target =
            m_eSlideState == eSlideIn ? m_vFinalSlidePosition + span * f : m_vSlideStart - span * f;
        MoveTo(target);
        m_fSlideTime -= step;
        if (m_fSlideTime < 0.0f) {
            if (m_eSlideState == eSlideIn) {
                MoveTo(m_vFinalSlidePosition);
                SetSlideState(eSlideDone, -1.0f);
            } else {
                MoveTo(m_vSlideStart);
                Hide();
            }
        }
    }
    if (m_bTimed && m_eStatus != eGUIHidden) {
        const float t = m_fTimeRemaining;
        if (t < 0.0f) {
            if (slide == 0.0f)
                Hide();
            else if (m_eSlideState != eSlideNone)
                SetSlideState(eSlideOut, slide);
        } else if (t < 1.0f) {
            SetAlphaAll(t * m_fFullAlpha);
        }
        m_fTimeRemaining -= step;
    }
    if (m_fFlashTime > 0.0f) m_fFlashTime -= step;
    return GUI::Update();
}
