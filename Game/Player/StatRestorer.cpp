#include "Game/Player/StatRestorer.h"

#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Game/HUD/RingIcon.h"
#include "Game/Player/Player.h"
#include "Game/Player/TheVelkrin.h"

namespace {

constexpr struct {
    int restoreType = StatRestorer::kPurity;
    float maxValueAdd = -1.0f;
    float curValueAdd = -1.0f;
    int showMeters = 1;
    int instantActivate = 0;
} kDefault;

}  // namespace

const MessageMap StatRestorer::s_msgmap[] = {
    MessageMap::Parameter(Def::RestoreMessage, &StatRestorer::HandleMsgRestore),
    MessageMap::End(),
};

StatRestorer::StatRestorer(Object* object) : QFLObject(object) {
    if (object) object->RegisterMessageMap(s_msgmap);
}

int StatRestorer::Initialize(const ObjInitParams*) {
    if (ParamInt(Def::InstantActivate, kDefault.instantActivate)) {
        HandleMsgRestore(nullptr);
        m_pEngineObject->Destroy();
    }
    return 0;
}

int StatRestorer::HandleMsgRestore(Param_Message*) {
    Object* o = g_pObjectManager->GetPlayerObject();
    if (!o) return -13;
    Player* hero = Player::Get(o);  // a hero whose game object is not ready is reported there
    if (!hero) return 0;
    const float m = ParamFloat(Def::MaxValueAdd, kDefault.maxValueAdd);
    const float c = ParamFloat(Def::CurValueAdd, kDefault.curValueAdd);
    const bool show = ParamInt(Def::ShowMeters, kDefault.showMeters) != 0;
    switch (ParamInt(Def::RestoreType, kDefault.restoreType)) {
        case kPurity: {
            const float ceiling = hero->GetRealMaxPurity();
            const float raised = hero->GetMaxPurity() + m;
            hero->SetMaxPurity(m < 0.0f ? ceiling : (raised < ceiling ? raised : ceiling));
            const float filled = hero->GetCurPurity() + c;
            hero->SetCurPurity(c < 0.0f ? hero->GetMaxPurity()
                                        : (filled < hero->GetMaxPurity() ? filled : hero->GetMaxPurity()));
            if (show && hero->GetInventory()->GetNextOf(0, TheVelkrin::kClassId) != -1)
                if (RingIcon* icon = hero->GetRingIcon()) icon->Show();
            break;
        }
        case kHealth: {
            if (m >= 0.0f) hero->SetHealthMax(hero->GetHealthMax() + m);
            const float filled = hero->GetHealth() + c;
            hero->SetHealth(c < 0.0f ? hero->GetHealthMax()
                                     : (filled < hero->GetHealthMax() ? filled : hero->GetHealthMax()));
            if (show) hero->ShowHealthMeter();
            break;
        }
        case kMana: {
            const float filled = hero->GetMana() + c;
            hero->SetMana(c < 0.0f ? hero->GetMaxMana()
                                   : (filled < hero->GetMaxMana() ? filled : hero->GetMaxMana()));
            if (show) hero->ShowManaMeter();
            break;
        }
        default:
            break;
    }
    return 0;
}
