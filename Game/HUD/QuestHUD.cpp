#include "Game/HUD/QuestHUD.h"

#include <cstdio>

#include "Engine/Data/StringDatabase.h"
#include "Engine/Debug/Debug.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/GUI/GUIControls.h"
#include "Game/GUI/Interface.h"
#include "Game/HUD/GUIGameMessageList.h"

namespace {

using UIDef = UserInterfacePropertiesDef;
constexpr int kTextSize = 256;

void Say(const char* text) {
    if (g_pDebug && g_pDebug->GetOutput()) g_pDebug->GetOutput()->Print("%s", text);
}

// The string `id` names, empty while it is not at hand.
void Text(DataUnitID id, char* out) {
    out[0] = 0;
    if (id == 0 || g_Stringdb.GetStringFromId(id, out, true, kTextSize) != 1) out[0] = 0;
}

}  // namespace

QuestHUD::QuestHUD(int templateId, DataUnitID textId, bool completed) : HUDElement(templateId) {
    if (!GetTemplate()) return;
    auto* box = new GUIControl_HBox(-1);
    box->SetAlignment(m_eXAlign, m_eYAlign);
    const VECTOR2D iconPos =
        completed ? VECTOR2D{ParamFloat(Def::CIconXPos, 0.0f), ParamFloat(Def::CIconYPos, 0.0f)}
                  : VECTOR2D{ParamFloat(Def::IconXPos, 0.0f), ParamFloat(Def::IconYPos, 0.0f)};
    const VECTOR2D iconSize =
        completed ? VECTOR2D{ParamFloat(Def::CIconXSize, 0.0f), ParamFloat(Def::CIconYSize, 0.0f)}
                  : VECTOR2D{ParamFloat(Def::IconXSize, 0.0f), ParamFloat(Def::IconYSize, 0.0f)};
    auto* icon = new GUIControl_Texture(-1, ParamInt(Def::Texture, 0), &iconPos, &iconSize, false);
    GUIControl_Textbox* text = nullptr;
    if (completed) {
        char prefix[kTextSize], quest[kTextSize], line[kTextSize];
        prefix[0] = 0;
        Interface::GetTextFromParam(UIDef::QuestCompleteStr, prefix);
        Text(textId, quest);
        std::snprintf(line, sizeof line, "%s %s", prefix, quest);
        text = new GUIControl_Textbox(ParamInt(Def::TextBox, -1), DataUnitID(0));
        text->SetText(line);
    } else {
        text = new GUIControl_Textbox(ParamInt(Def::TextBox, -1), textId);
    }
    const float room = DisplayWidth() - iconSize.x - kTextMargin;
    if (text->GetSize().x > room) {
        Say("*** Quest HUD Textbox is too wide!\n");
        Say("*** Please fix this using the level editor, or it won't work in the _FINAL build!\n");
        text->SetSize({room, text->GetSize().y});
    }
    box->MoveTo(m_vPosition);
    box->Add(icon);
    box->Add(text);
    Add(box);
    m_pBox = box;
}

bool QuestHUD::Setup() {
    if (m_pBox) m_vSize.y = m_pBox->GetSize().y;
    return true;
}

QuestHUD* QuestHUD::Announce(int templateId, DataUnitID textId, bool completed) {
    // Without the list a notice would belong to nothing.
    if (!g_pGUIGameMessageList) return nullptr;
    auto* hud = new QuestHUD(templateId, textId, completed);
    g_pGUIGameMessageList->Add(hud);
    hud->Show();
    return hud;
}
