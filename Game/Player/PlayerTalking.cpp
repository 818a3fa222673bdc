// The hero's side of a conversation: whether it may ask the character it faces to talk, the
// "Talking" state in which it stands, turns to its partner and looks at it while a conversation
// handler runs, the handler's calls, and the hero's voice.
#include <cmath>
#include <cstring>

#include "Engine/Anim/Actor.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Game/Conversation/LineOfDialog.h"
#include "Game/Player/Player.h"
#include "Game/Player/PlayerDefaults.h"

namespace {
constexpr float kLevelUnit = 2048.0f;
constexpr float kGazeHeightPercent = 80.0f;
}  // namespace

int Player::TalkingStateStartValidate() {
    Object* partner = m_olInterfaceObject.GetObject();
    if (!partner) return -6;
    const VECTOR3D& at = m_pEngineObject->GetPosition();
    const float height =
        ParamFloat(PlayerDef::VerticalThreshold, kPlayerDefault.verticalThreshold) * kLevelUnit;
    if (std::fabs(at.y - partner->GetPosition().y) > height) return -6;
    const VECTOR3D centre = partner->GetWorldSpaceBSphere().center;
    VECTOR3D d(at.x - centre.x, 0.0f, at.z - centre.z);
    const float d2 = d.x * d.x + d.z * d.z;
    const float radius =
        ParamFloat(PlayerDef::ConversationRadius, kPlayerDefault.conversationRadius) * kLevelUnit;
    if (d2 > radius * radius) return -6;
    const float c = std::cos(ParamFloat(PlayerDef::ConversationAngle, kPlayerDefault.conversationAngle) *
                             kDegreesToRadians);
    const Frame& frame = partner->GetFrame();
    const VECTOR3D back = frame.GetAxis(2) * frame.invLength.z;
    const float behind = d.x * back.x + d.y * back.y + d.z * back.z;
    if (c < 1.0f && behind > 0.0f) return -6;
    // Standing on the partner's centre gives no direction; the facing test has nothing to refuse.
    const float along = d2 > 0.0f ? behind / std::sqrt(d2) : 0.0f;
    if (along > c) return -6;
    return 0;
}

int Player::TalkingStateStart() {
    m_dwFlags &= ~kConversationReady;
    return 0;
}

int Player::TalkingStateUpdate() {
    if ((m_dwFlags & kConversationReady) && m_GazeSystem.IsInRange()) return 0;
    VECTOR3D dir = m_GazeSystem.GetGazePosition() - m_pEngineObject->GetPosition();
    dir.y = 0.0f;
    const float length = std::sqrt(dir.x * dir.x + dir.z * dir.z);
    if (length <= 0.0f) return 0;
    dir = dir * (1.0f / length);
    if (RotateToDir(
            dir, ParamFloat(PlayerDef::ConversationRotationSpeed, kPlayerDefault.conversationRotationSpeed)))
        m_dwFlags |= kConversationReady;
    return 0;
}

int Player::TalkingStateEnd() {
    m_olInterfaceObject.ReleaseObject();
    m_GazeSystem.ReleaseGaze();
    return 0;
}

int Player::ReceiveStartConversationMsg(Param_Message* message) {
    Object* sender = message ? message->from : nullptr;
    m_olInterfaceObject.SetObject(sender);
    SetInConversation(true);
    m_GazeSystem.LookAtObject(m_olInterfaceObject.GetObject(), kGazeHeightPercent);
    // Answered whether or not "Talking" was taken, so that the handler's wait is not held up.
    GameMessage ready(kMsgConversationReady, nullptr);
    if (g_pMessage && sender) g_pMessage->Message(m_pEngineObject, sender, &ready, sizeof ready, 7);
    return 0;
}

int Player::ReceiveEndConversationMsg(Param_Message*) {
    const bool talking = IsInState(ePS_Talking);
    SetInConversation(false);
    // The gaze turned to the speaker also when "Talking" was refused or ended by another state;
    // its End gave it back only in the other case.
    if (!talking) m_GazeSystem.ReleaseGaze();
    return 0;
}

int Player::ReceiveQueryConversationMsg(Param_Message* message) {
    if (!message || !message->message || message->size < 16) return 0;
    const int answer = (m_dwFlags & kInConversation) ? 1 : 0;
    std::memcpy(reinterpret_cast<unsigned char*>(message->message) + 12, &answer, sizeof answer);
    return 0;
}

bool Player::PlayVocalSound(DataUnitID sound) { return m_Speech.Say(sound, 1, true, true); }

int Player::PlayDialog(int line, int section) {
    DataUnitID anim = 0, sound = 0;
    float transition = 0.0f;
    const int sections = LineOfDialog::GetAnimAndSound(line, &anim, &transition, &sound, section);
    if (anim) ChangeToAnim(anim, 0, transition, -1.0f, 1.0f, false);
    PlayVocalSound(sound);
    return sections;
}

void Player::StopDialog() {
    m_Speech.Stop();
    Speech::KillSubtitle();
}

bool Player::HasCurrentDialogFinished() {
    if (!m_Speech.HasCurrentSoundFinished()) return false;
    const int listen = ParamInt(PlayerDef::ListenAnim, kPlayerDefault.listenAnim);
    if (listen != 0)
        ChangeToAnim(DataUnitID(static_cast<unsigned int>(listen)), 0, -1.0f, -1.0f, 1.0f, false);
    return true;
}

int Player::GetJawChannel() const { return ParamInt(PlayerDef::JawChan, -1); }
