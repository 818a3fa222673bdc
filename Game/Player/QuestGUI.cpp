#include "Game/Player/QuestGUI.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Game/GUI/GUIControls.h"
#include "Game/GUI/MapRegionArray.h"
#include "Game/Player/TransitionPersistentGameData.h"

namespace {

using Def = QuestGUIDef;

constexpr struct {
    float upArrow[4] = {92.0f, 3.0f, 28.0f, 16.0f};
    float downArrow[4] = {63.0f, 3.0f, 28.0f, 16.0f};
    float unchecked[4] = {35.0f, 3.0f, 19.0f, 16.0f};
    float checked[4] = {6.0f, 3.0f, 19.0f, 16.0f};
} kDefault;

void Say(const char* text) {
    if (g_pDebug && g_pDebug->GetOutput()) g_pDebug->GetOutput()->Print("%s", text);
}

}  // namespace

QuestGUI::QuestGUI(int templateId) : GUI(templateId) {
    if (!GetTemplate() || ParamInt(Def::Listbox, -1) == -1) return;
    Build();
}

void QuestGUI::Build() {
    m_pListbox = new GUIControl_Listbox(ParamInt(Def::Listbox, -1));
    m_pListbox->SetFocus(-1);
    const int texture = ParamInt(Def::Texture, 0);
    const float listWidth = m_pListbox->GetSize().x;
    MapRegionArray& regions = g_TransitionPersistentData.GetMapRegions();
    const int reached = regions.RegionsReached(MapRegionArray::LevelRegionNumber());
    Add(m_pListbox);
    for (int i = 0; i < reached; ++i) {
        MapRegion* region = regions.GetMapRegion(i);
        auto* name = new GUIControl_Text(ParamInt(Def::RegionTextCtl, -1), region->GetRegionNameID());
        m_iTopLine = m_pListbox->GetNumChildren();
        m_pListbox->Add(name);
        auto* rule = new GUIControl_HRule(ParamInt(Def::HRule, -1));
        rule->SetStatus(eGUIInactive);
        m_pListbox->Add(rule);
        for (int q = 0; q < region->GetNumQuests(); ++q) {
            const QuestInfo& quest = region->GetQuest(q);
            const float* r = quest.completed ? kDefault.checked : kDefault.unchecked;
            const int first = quest.completed ? Def::CheckedXPos : Def::UncheckedXPos;
            const VECTOR2D pos{ParamFloat(first, r[0]), ParamFloat(first + 1, r[1])};
            const VECTOR2D size{ParamFloat(first + 2, r[2]), ParamFloat(first + 3, r[3])};
            auto* line = new GUIControl_HBox(-1);
            line->Add(new GUIControl_Texture(-1, texture, &pos, &size, false));
            auto* text = new GUIControl_Textbox(ParamInt(Def::DescTextBox, -1), quest.GetQuestDescID());
            text->SetSize({listWidth - kIconGap - size.x, text->GetSize().y});
            line->Add(text);
            m_pListbox->Add(line);
        }
        if (region->GetNumQuests() == 0) {
            auto* none = new GUIControl_Textbox(ParamInt(Def::DescTextBox, -1),
                                                static_cast<DataUnitID>(ParamInt(Def::NoQuestText, 0)));
            none->SetSize({listWidth, none->GetSize().y});
            m_pListbox->Add(none);
        }
    }
    m_pListbox->SetFocus(-1);
    SetFocus(GetChildIndex(m_pListbox));
}

bool QuestGUI::Setup() {
    Texture* texture = g_Texturedb.GetTextureFromId(static_cast<DataUnitID>(ParamInt(Def::Texture, 0)));
    if (texture && texture->IsPending()) {
        texture->Release(0);
        return false;
    }
    if (texture) texture->Release(0);
    if (m_pListbox) {
        const float room =
            DisplayHeight() - 2.0f * (ParamFloat(Def::UpArrowYSize, kDefault.upArrow[3]) + kScreenMargin);
        if (m_pListbox->GetSize().y > room) {
            Say("Quest GUI Listbox is too tall!\n");
            Say("*** Please fix this using the level editor, or it won't work in the _FINAL build!\n");
            m_pListbox->SetSize({m_pListbox->GetSize().x, room});
            m_pListbox->SetupAll();
        }
        // The list opens on the current region: its name line on top, and focused, so that the
        // list keeps it in view.
        if (m_iTopLine >= 0) {
            m_pListbox->SetTopLine(m_iTopLine);
            m_pListbox->SetFocus(m_iTopLine);
        }
    }
    return GUI::Setup();
}

bool QuestGUI::DrawBeforeChildren() {
    if (!m_pListbox) return true;
    Texture* texture = g_Texturedb.GetTextureFromId(static_cast<DataUnitID>(ParamInt(Def::Texture, 0)));
    if (!texture) return true;
    if (texture->IsValid()) {
        const VECTOR2D top = m_pListbox->GetPosition();
        const float bottom = top.y + m_pListbox->GetSize().y;
        const float mid = DisplayWidth() * 0.5f;
        auto arrow = [&](int first, const float* r, float y) {
            const float w = ParamFloat(first + 2, r[2]), h = ParamFloat(first + 3, r[3]);
            texture->Render(mid - w * 0.5f, y < 0.0f ? top.y - kArrowGap - h : y, ParamFloat(first, r[0]),
                            ParamFloat(first + 1, r[1]), w, h, nullptr, 1.0f, 1.0f);
        };
        if (m_pListbox->CanScrollUp()) arrow(Def::UpArrowXPos, kDefault.upArrow, -1.0f);
        if (m_pListbox->CanScrollDown()) arrow(Def::DownArrowXPos, kDefault.downArrow, bottom + kArrowGap);
    }
    texture->Release(0);
    return true;
}

bool QuestGUI::ProcessInput(int command) {
    if (command == kCmdClose || command == kCmdCloseToo) {
        if (GUI* parent = m_pParent) parent->Remove(parent->GetChildIndex(this));
        return true;
    }
    if (!m_pListbox) return false;
    const bool upDown = m_iFocusAxis == 1;
    if (command == (upDown ? eGUICmdUp : eGUICmdLeft)) {
        m_pListbox->PageUp();
        return true;
    }
    if (command == (upDown ? eGUICmdDown : eGUICmdRight)) {
        m_pListbox->PageDown();
        return true;
    }
    return false;
}
