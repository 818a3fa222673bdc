#include "Game/Flow/Screens/GUIScreenAdjust.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Render/Display.h"
#include "Game/Core/Settings.h"
#include "Game/GUI/GUIBackground.h"

namespace {
using UIDef = UserInterfacePropertiesDef;
Output& Console() { return *g_pDebug->GetOutput(); }
}  // namespace

GUIScreenAdjust::GUIScreenAdjust(int templateId)
    : GUI(templateId),
      m_iOffsetX(g_QFLSettings.m_iScreenOffsetX),
      m_iOffsetY(g_QFLSettings.m_iScreenOffsetY) {
    if (!GetTemplate()) {
        Console().Error("Screen Adjustment GUI Created without Template!");
        SetStatus(eGUIHidden);
        m_bEnded = 1;
        return;
    }
    const int instructions = ParamInt(Def::InstructionBox, -1);
    if (instructions == -1) {
        Console().Error("No Instruction box for Screen Adjustment GUI!");
        return;
    }
    Add(new GUIControl_Textbox(instructions, static_cast<DataUnitID>(0)));
    const int background = ParamInt(Def::ScreenBG, -1);
    if (background != -1) SetScreenBackground(new GUIBackground(background));
}

bool GUIScreenAdjust::Setup() {
    SetupChildren();
    m_bSetupComplete = true;
    return true;
}

void GUIScreenAdjust::Apply() const {
    if (!g_pDisplay) return;
    g_pDisplay->ShiftScreenX(m_iOffsetX);
    g_pDisplay->ShiftScreenY(m_iOffsetY);
}

bool GUIScreenAdjust::ProcessInput(int command) {
    if (m_bLeaving || m_bEnded) return true;
    const int g = ParamInt(Def::Granularity, 1);
    auto step = [&](bool refused, int* offset, int by) {
        if (refused) {
            PlayUISound(UIDef::GUIErrorSound);
            return;
        }
        *offset += by;
        PlayUISound(UIDef::GUIChangeFocusSound);
        Apply();
    };
    switch (command) {
        case eGUICmdUp:
            step(m_iOffsetY - g < kMinY, &m_iOffsetY, -g);
            return true;
        case eGUICmdDown:
            step(m_iOffsetY + g > kMaxY, &m_iOffsetY, g);
            return true;
        case eGUICmdLeft:
            step(m_iOffsetX - g < kMinX + 1, &m_iOffsetX, -2 * g);
            return true;
        case eGUICmdRight:
            step(m_iOffsetX + g > kMaxX - 1, &m_iOffsetX, 2 * g);
            return true;
        case kCmdDiscard:
            m_iOffsetX = g_QFLSettings.m_iScreenOffsetX;
            m_iOffsetY = g_QFLSettings.m_iScreenOffsetY;
            Apply();
            PlayUISound(UIDef::GUICancelSound);
            FadeOut();
            return true;
        case kCmdReset:
            m_iOffsetX = 0;
            m_iOffsetY = 0;
            Apply();
            PlayUISound(UIDef::GUIResetSound);
            return true;
        case eGUICmdCancel:
            g_QFLSettings.m_iScreenOffsetX = m_iOffsetX;
            g_QFLSettings.m_iScreenOffsetY = m_iOffsetY;
            PlayUISound(UIDef::GUISelectSound);
            FadeOut();
            return true;
        default:
            return false;
    }
}

void GUIScreenAdjust::FadeOut() {
    SetStatus(eGUIInactive);
    m_bLeaving = 1;
    StartFade(0.0f, kFadeSeconds);
}

int GUIScreenAdjust::Update() {
    if (m_bEnded) return 1;
    if (m_bLeaving && m_fAlpha <= 0.0f) return 1;
    return 0;
}
