#include "Game/GUI/Screens/GUIStory.h"

#include <cmath>

#include "Engine/Core/GameState.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Render/Display.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/ObjectManager.h"
#include "Game/GUI/GUIControls.h"
#include "Game/GUI/GUIManager.h"

namespace {

using Def = GUIStoryDef;

constexpr struct { float imageHeight = 60.0f; } kDefault;

constexpr int kQuarters[4] = {Def::StoryImageUL, Def::StoryImageUR, Def::StoryImageBL, Def::StoryImageBR};

PackedColor Black() {
    PackedColor black;
    black.Set(0, 0, 0, 255);
    return black;
}

}  // namespace

GUIStory::GUIStory(int templateId) : GUI(templateId) {}

GUIStory::~GUIStory() { m_Trigger.ReleaseObject(); }

void GUIStory::SetTriggerObject(Object* trigger) {
    if (trigger)
        m_Trigger.SetObject(trigger);
    else
        m_Trigger.ReleaseObject();
}

VECTOR2D GUIStory::QuarterSize() const {
    const float height = ParamFloat(Def::StoryImageHeight, kDefault.imageHeight);
    return {std::floor(m_vSize.x * 0.5f), std::floor(height * (m_vSize.y * 0.01f) * 0.5f)};
}

bool GUIStory::Setup() {
    if (!GetTemplate()) return false;
    if (!m_pTextbox) {
        m_pTextbox = new GUIControl_Textbox(ParamInt(Def::StoryTextbox, -1), DataUnitID(0));
        m_pTextbox->SetText(static_cast<DataUnitID>(ParamInt(Def::StoryText, 0)));
        Add(m_pTextbox);
    }
    if (!m_pSkipText) {
        m_pSkipText = new GUIControl_Text(ParamInt(Def::StoryXToSkip, -1), DataUnitID(0));
        Add(m_pSkipText);
    }
    bool pending = false;
    for (int p : kQuarters)
        if (g_Texturedb.Prefetch(static_cast<DataUnitID>(ParamInt(p, 0)), 0, ePrefetchLeave, true) ==
            eDataUnitPending)
            pending = true;
    const DataUnitID sound = static_cast<DataUnitID>(ParamInt(Def::StorySound, 0));
    const int soundState =
        sound ? g_Sounddb.Prefetch(sound, 0, ePrefetchLeave, true) : static_cast<int>(eDataUnitInvalid);
    if (soundState == eDataUnitPending) pending = true;
    if (pending || !m_pTextbox->IsSetupComplete() || !m_pSkipText->IsSetupComplete()) return false;

    GUI::Setup();

    Texture* textures[4] = {};
    bool ready = true;
    for (int i = 0; i < 4; ++i) {
        textures[i] = g_Texturedb.GetTextureFromId(static_cast<DataUnitID>(ParamInt(kQuarters[i], 0)));
        if (!textures[i] || textures[i]->IsInvalid() || textures[i]->Width() == 0) ready = false;
    }
    const VECTOR2D firstSize = textures[0] && ready ? VECTOR2D{static_cast<float>(textures[0]->Width()),
                                                               static_cast<float>(textures[0]->Height())}
                                                    : VECTOR2D{1.0f, 1.0f};
    for (Texture* t : textures)
        if (t) t->Release(0);
    if (!ready) {
        g_Debug.GetOutput()->Error("Invalid Texture or Texture pending for Map GUI");
        return false;
    }

    m_fScrollSpeed = m_fClock = 0.0f;
    if (soundState == eDataUnitValid && g_pSounddb) {
        const float length = g_pSounddb->Sound_GetLength(sound);
        m_iSound = g_pSounddb->Play(sound, g_ObjectManager.GetCameraObject(), 0, 0.0f);
        const float total = m_pTextbox->GetTotalHeight();
        // A text of no height or a sound of no length has nothing to scroll in step with.
        if (length > 0.0f && total > 0.0f) {
            m_fScrollSpeed = -total / length;
            m_fClock = -(m_pTextbox->GetSize().y * (length * kSpokenBeforeScroll) / total);
        }
    }
    m_fScrolled = 0.0f;
    const VECTOR2D quarter = QuarterSize();
    m_vImageScale = {quarter.x / firstSize.x, quarter.y / firstSize.y};
    if (g_pGUIManager) g_pGUIManager->GetFader().Activate(eGUIFaderDefault, Black(), 1.0f, false, 255, 0);
    return true;
}

int GUIStory::Update() {
    if (!GetTemplate()) return 0;
    if (!m_bSetupComplete) {
        if (g_pDisplay) {
            PackedColor black = Black();
            g_pDisplay->ClearBuffer({0, 0, g_pDisplay->GetWidth(), g_pDisplay->GetHeight()}, true, &black);
        }
        return 0;
    }
    m_fClock += g_GameState.GetTimeStep();
    const float target = m_fClock * m_fScrollSpeed;
    const float room = m_pTextbox->GetTotalHeight() - m_pTextbox->GetSize().y;
    if (m_fClock > 0.0f && -target < room) {
        const float step = static_cast<float>(static_cast<int>(target - m_fScrolled));
        m_pTextbox->MoveChildrenBy({0.0f, step});
        m_fScrolled += step;
    }
    return 0;
}

bool GUIStory::ProcessInput(int command) {
    if (command != kCmdConfirm && command != kCmdSelect) return false;
    if (m_iSound != 0 && g_pSounddb) g_pSounddb->PSound_Stop(m_iSound, kSoundFadeOut);
    m_iSound = 0;
    if (Object* trigger = m_Trigger.GetObject())
        g_pMessage->SendParameterMessage(trigger, StoryTriggerDef::EndingMsg, nullptr);
    if (GUI* parent = m_pParent) parent->Remove(parent->GetChildIndex(this));
    return true;
}

bool GUIStory::DrawBeforeChildren() {
    if (!GetTemplate()) return false;
    Texture* textures[4] = {};
    for (int i = 0; i < 4; ++i)
        textures[i] = g_Texturedb.GetTextureFromId(static_cast<DataUnitID>(ParamInt(kQuarters[i], 0)));
    if (textures[0] && textures[0]->IsValid()) {
        const VECTOR2D q = QuarterSize();
        const float w = static_cast<float>(textures[0]->Width()),
                    h = static_cast<float>(textures[0]->Height());
        PackedColor white;
        white.Set(255, 255, 255, 255);
        const PackedColor corners[4] = {white, white, white, white};
        const VECTOR2D at[4] = {{m_vPosition.x, m_vPosition.y},
                                {m_vPosition.x + q.x, m_vPosition.y},
                                {m_vPosition.x, m_vPosition.y + q.y},
                                {m_vPosition.x + q.x, m_vPosition.y + q.y}};
        for (int i = 0; i < 4; ++i)
            if (textures[i] && textures[i]->IsValid())
                textures[i]->Render(at[i].x, at[i].y, 0.0f, 0.0f, w, h, corners, m_vImageScale.x,
                                    m_vImageScale.y);
    }
    for (Texture* t : textures)
        if (t) t->Release(0);
    return true;
}
