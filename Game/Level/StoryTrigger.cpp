#include "Game/Level/StoryTrigger.h"

#include "Engine/World/Object.h"
#include "Game/GUI/GUIManager.h"
#include "Game/GUI/Screens/GUIStory.h"

namespace {

constexpr struct { int guiStory = -1; } kDefault;

}  // namespace

const MessageMap StoryTrigger::s_msgmap[] = {
    MessageMap::Parameter(Def::MsgActivate, &StoryTrigger::HandleMessageActivate),
    MessageMap::End(),
};

StoryTrigger::StoryTrigger(Object* object) : QFLObject(object) {
    if (object) object->RegisterMessageMap(s_msgmap);
}

int StoryTrigger::HandleMessageActivate(Param_Message*) {
    if (!g_pGUIManager) return 0;
    auto* story = new GUIStory(ParamInt(Def::GUIStory, kDefault.guiStory));
    story->SetTriggerObject(m_pEngineObject);
    g_pGUIManager->Add(story);
    return 0;
}
