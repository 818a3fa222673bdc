#include "Game/Level/Teleporter.h"

#include "Engine/Core/GameState.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Camera/GameCamera.h"
#include "Game/Core/TeleportServices.h"
#include "Game/Player/Player.h"

namespace {

constexpr struct { int ambientDirection = 1; } kDefault;

unsigned int ClassOf(const Object* o) {
    const ObjectTemplate* row = o ? g_Templatedb(o->GetTemplateIndex()) : nullptr;
    return row ? row->GetClassId() : 0;
}

// The player's game object, when the object manager's player is a hero.
Player* ThePlayer() {
    Object* o = g_pObjectManager ? g_pObjectManager->GetPlayerObject() : nullptr;
    if (!o || ClassOf(o) != PlayerDef::kClassId) return nullptr;
    return dynamic_cast<Player*>(o->GetQFLObject());
}

}  // namespace

const MessageMap Teleporter::s_msgmap[] = {
    MessageMap::Parameter(Def::OnMsg, &Teleporter::HandleMessageOn),
    MessageMap::End(),
};

Teleporter::Teleporter(Object* object) : QFLObject(object) {
    if (object) object->RegisterMessageMap(s_msgmap);
}

Teleporter::~Teleporter() { m_olFader.ReleaseObject(); }

int Teleporter::Initialize(const ObjInitParams* params) {
    AddObjectToWorld(params);
    m_eState = kNone;
    return 0;
}

// A teleport under way goes on: a second message would drop its fader with the screen covered.
int Teleporter::HandleMessageOn(Param_Message*) {
    if (m_eState != kNone) return 0;
    m_pEngineObject->SetRunState(Object::kRunAlways);
    m_eState = kStarting;
    return 0;
}

void Teleporter::Report(const char* text) { m_pEngineObject->Error("%s", text); }

void Teleporter::TellAmbientSound() {
    LinkWalker links;
    links.SetObject(m_pEngineObject);
    while (Object* o = links.Next()) {
        if (ClassOf(o) != AmbientSoundDef::kClassId) continue;
        if (AmbientSide* side = AmbientSide::Get(o)) {
            side->PretendExit(ParamInt(Def::AmbientDirection, kDefault.ambientDirection) == 0 ? 0.0f : 1.0f);
            return;
        }
    }
}

int Teleporter::Run() {
    switch (m_eState) {
        case kNone:
            Report("We shouldn't be running if our state is none!\n");
            break;
        case kStarting: {
            Player* player = ThePlayer();
            if (!player) {
                Report("WTF?!?!?  No Player, so we are just going to skip to the fading out!\n");
                m_eState = kFadingOut;
                break;
            }
            player->StartTeleport(m_pEngineObject->GetFrame());
            if (player->IsInState(ePS_Fall) || player->IsInState(ePS_Jump)) {
                player->ClearHorizontalJumpingVelocity();
                break;
            }
            if (ParamInt(Def::OnSendMsg, 0) > 0)
                g_pMessage->SendParameterMessage(m_pEngineObject, Def::OnSendMsg, nullptr);
            const int fader = ParamInt(Def::FaderObj, -1);
            if (fader < 0) {
                Report("No Screen Fader, we will just pop to the new location with no screen fade!\n");
                m_eState = kMoving;
                break;
            }
            m_olFader.SetObject(
                g_pObjectManager->SpawnObject(m_pEngineObject, &m_pEngineObject->GetFrame(), nullptr, fader));
            m_eState = kFadingOut;
            break;
        }
        case kFadingOut: {
            // A fader gone before it covered, or one that has no phase to wait on, lets the
            // teleport go on rather than hold the hero for good.
            Object* fader = m_olFader.GetObject();
            FaderPhase* phase = FaderPhase::Get(fader);
            if (!fader || !phase || phase->GetFaderState() >= FaderPhase::kCovered) m_eState = kMoving;
            break;
        }
        case kMoving: {
            Player* player = ThePlayer();
            Object* camera = g_pObjectManager->GetCameraObject();
            if (!player) {
                Report("WTF?!?!?  No Player, so we are just going to skip to the fading in!\n");
                m_eState = kFadingIn;
                break;
            }
            if (!camera) {
                Report("WTF?!?!?  No Camera, so we are just going to skip to the fading in!\n");
                m_eState = kFadingIn;
                break;
            }
            player->Teleport(m_pEngineObject->GetFrame());
            if (auto* game = dynamic_cast<GameCamera*>(camera->GetQFLObjectUnchecked()))
                game->ResetCameraPosition();
            TellAmbientSound();
            g_GameState.SetPendingPauseMode(true, false);
            m_eState = kFadingIn;
            if (Object* fader = m_olFader.GetObject()) {
                GameMessage activate(
                    static_cast<unsigned int>(fader->GetParams().Int(ScreenFaderDef::ActivateMessage, 0)),
                    nullptr);
                g_pMessage->Message(m_pEngineObject, fader, &activate, sizeof activate, 7);
            }
            break;
        }
        case kFadingIn: {
            // A fader that cannot uncover by itself is taken away with the teleport.
            Object* fader = m_olFader.GetObject();
            if (fader && !FaderPhase::Get(fader)) {
                fader->Destroy();
                m_olFader.ReleaseObject();
            }
            if (!m_olFader.GetObject()) m_eState = kFinishing;
            break;
        }
        case kFinishing:
            if (Player* player = ThePlayer()) player->EndTeleport();
            if (ParamInt(Def::OffSendMsg, 0) > 0)
                g_pMessage->SendParameterMessage(m_pEngineObject, Def::OffSendMsg, nullptr);
            m_pEngineObject->SetRunState(Object::kRunNever);
            m_eState = kNone;
            break;
    }
    return 0;
}

int Teleporter::Load(DataResource*) {
    TellAmbientSound();
    return 0;
}
