// The conversation's cameras and gazes: each line places the game camera over a shoulder, from the
// side or close up, swinging there or cutting; every member looks at the speaker, and the speaker at
// the listener.
#include <cmath>

#include "Engine/Land/Landscape.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Character/GazeSystem.h"
#include "Game/Conversation/ConversationCamera.h"
#include "Game/Conversation/ConversationHandler.h"
#include "Game/Conversation/ConversationMember.h"

namespace {

constexpr struct {
    int cameraPosition = 0;
    int transition = 1;
    float shoulderBack = 0.4f;
    float shoulderOver = 0.2f;
    float sideMultiplier = 0.75f;
    float closeup = 0.2f;
    float swingSpeed = 3.0f;
    float raise = 0.0f;
    int renderListener = 0;
} kDefault;

constexpr float kLevelUnit = 2048.0f;
enum { kNone = 0, kListenersShoulder, kSpeakersShoulder, kLeftSide, kRightSide, kCloseUp, kListenerCloseUp };
enum { kSwing = 0, kCut = 1 };

Object* CameraObject() { return g_pObjectManager ? g_pObjectManager->GetCameraObject() : nullptr; }

float Length(const VECTOR3D& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The unit of v; a direction of no length stands for the world's z axis.
VECTOR3D Unit(const VECTOR3D& v) {
    const float l = Length(v);
    return l > 0.0f ? v * (1.0f / l) : VECTOR3D(0.0f, 0.0f, 1.0f);
}

void MoveCamera(Object* camera, const Frame& frame) {
    if (g_pLand) g_pLand->PreMove(camera);
    camera->GetFrameDirty() = frame;
    if (g_pLand) g_pLand->PostMove(camera);
}

}  // namespace

void ConversationHandler::InitCamera() {
    if (m_bCameraTaken) return;
    m_iCameraLine = -1;
    Object* cameraObject = CameraObject();
    ConversationCamera* camera = ConversationCamera::Get(cameraObject);
    if (camera)
        m_olPrevCameraTarget.SetObject(camera->GetConversationTrack());
    else
        m_olPrevCameraTarget.ReleaseObject();
    if (cameraObject) m_frSavedCamera = cameraObject->GetFrame();
    if (camera) {
        camera->EnterConversationMode();
        camera->SetConversationTrack(nullptr);
    }
    m_bCameraTaken = 1;
}

void ConversationHandler::RevertCamera() {
    if (!m_bCameraTaken) return;
    Object* cameraObject = CameraObject();
    ConversationCamera* camera = ConversationCamera::Get(cameraObject);
    if (!camera) return;
    camera->LeaveConversationMode();
    camera->SetConversationSwing(false, 0.0f, m_frCameraGoal);
    if (Object* previous = m_olPrevCameraTarget.GetObject()) camera->SetConversationTrack(previous);
    Frame frame = cameraObject->GetFrame();
    static_cast<SimpleFrame&>(frame) = m_frSavedCamera;
    frame.invLength = VECTOR3D(1.0f, 1.0f, 1.0f);
    MoveCamera(cameraObject, frame);
    m_iCameraPosition = 0;
    m_bCameraTaken = 0;
}

bool ConversationHandler::IsCameraSame(int a, int b) const {
    if (b == -1 || a == -1) return false;
    ObjectTemplate* ra = g_Templatedb(a);
    ObjectTemplate* rb = g_Templatedb(b);
    if (!ra || !rb) return false;
    ParamClass& pa = ra->GetParams();
    ParamClass& pb = rb->GetParams();
    return pa.Int(LineDef::CameraPosition, kDefault.cameraPosition) ==
               pb.Int(LineDef::CameraPosition, kDefault.cameraPosition) &&
           pa.Int(LineDef::CameraTransition, kDefault.transition) ==
               pb.Int(LineDef::CameraTransition, kDefault.transition) &&
           pa.Float(LineDef::OverShoulderDistOver, kDefault.shoulderOver) ==
               pb.Float(LineDef::OverShoulderDistOver, kDefault.shoulderOver) &&
           pa.Float(LineDef::OverShoulderDistBack, kDefault.shoulderBack) ==
               pb.Float(LineDef::OverShoulderDistBack, kDefault.shoulderBack) &&
           pa.Float(LineDef::SideDistMult, kDefault.sideMultiplier) ==
               pb.Float(LineDef::SideDistMult, kDefault.sideMultiplier) &&
           pa.Float(LineDef::TransitionSlerpSpeed, kDefault.swingSpeed) ==
               pb.Float(LineDef::TransitionSlerpSpeed, kDefault.swingSpeed) &&
           pa.Int(LineDef::Speaker, 0) == pb.Int(LineDef::Speaker, 0) &&
           pa.Int(LineDef::Listener, 0) == pb.Int(LineDef::Listener, 0);
}

void ConversationHandler::SetCamera(int line, Object* listener, const VECTOR3D& listenerHead, Object* speaker,
                                    const VECTOR3D& speakerHead) {
    if (!m_bTakesControl) return;
    if (!m_bCameraTaken) InitCamera();
    if (IsCameraSame(line, m_iCameraLine)) return;
    m_iCameraLine = line;
    ObjectTemplate* row = g_Templatedb(line);
    if (!row) return;
    ParamClass& p = row->GetParams();
    m_iCameraPosition = p.Int(LineDef::CameraPosition, kDefault.cameraPosition);
    const int transition = p.Int(LineDef::CameraTransition, kDefault.transition);
    if (m_iCameraPosition == kNone) return;
    if (Object* hidden = m_olHiddenMember.GetObject()) hidden->Show(true);
    m_olHiddenMember.ReleaseObject();
    Object* cameraObject = CameraObject();
    ConversationCamera* camera = ConversationCamera::Get(cameraObject);
    if (!camera) {
        if (cameraObject) cameraObject->Error("has no camera game object; the conversation cannot place it");
        return;
    }
    const bool hideOther = ParamInt(Def::RenderCloseup, kDefault.renderListener) == 0 && transition == kCut;
    VECTOR3D eye, look;
    switch (m_iCameraPosition) {
        case kListenersShoulder:
        case kSpeakersShoulder: {
            const bool listenerNear = m_iCameraPosition == kListenersShoulder;
            Object* nearObject = listenerNear ? listener : speaker;
            Object* farObject = listenerNear ? speaker : listener;
            const VECTOR3D& nearHead = listenerNear ? listenerHead : speakerHead;
            const VECTOR3D& farHead = listenerNear ? speakerHead : listenerHead;
            VECTOR3D u = farObject->GetPosition() - nearObject->GetPosition();
            u.y = 0.0f;
            u = Unit(u);
            const float side = nearObject->GetFrame().RotateVector(u).x > 0.0f ? 1.0f : -1.0f;
            eye = nearHead +
                  VECTOR3D(side * p.Float(LineDef::OverShoulderDistOver, kDefault.shoulderOver) * kLevelUnit,
                           0.0f, p.Float(LineDef::OverShoulderDistBack, kDefault.shoulderBack) * kLevelUnit);
            look = farHead;
            break;
        }
        case kLeftSide:
        case kRightSide: {
            m_rSideViewMultiplier = p.Float(LineDef::SideDistMult, kDefault.sideMultiplier);
            const VECTOR3D d = speakerHead - listenerHead;
            const VECTOR3D middle = listenerHead + d * 0.5f;
            const Frame& f = speaker->GetFrame();
            const VECTOR3D x = f.GetAxis(0) * f.invLength.x;
            const float sign = m_iCameraPosition == kLeftSide ? -1.0f : 1.0f;
            eye = middle + x * (sign * Length(d) * m_rSideViewMultiplier);
            look = middle;
            break;
        }
        case kCloseUp:
            eye = speakerHead - Unit(speakerHead - listenerHead) *
                                    (p.Float(LineDef::CloseupDist, kDefault.closeup) * kLevelUnit);
            look = speakerHead;
            if (hideOther) m_olHiddenMember.SetObject(listener);
            break;
        case kListenerCloseUp:
            eye = listenerHead - Unit(listenerHead - speakerHead) *
                                     (p.Float(LineDef::CloseupDist, kDefault.closeup) * kLevelUnit);
            look = listenerHead;
            if (hideOther) m_olHiddenMember.SetObject(speaker);
            break;
        default:
            return;
    }
    eye.y += p.Float(LineDef::VerticalDistance, kDefault.raise) * kLevelUnit;
    Frame placed = cameraObject->GetFrame();
    placed.SetPosition(eye);
    placed.FacePosition(look, 2, 1, true, false, false);
    if (transition == kSwing) {
        m_frCameraGoal = placed;
        const float speed = p.Float(LineDef::TransitionSlerpSpeed, kDefault.swingSpeed);
        m_rCameraSwingSpeed = speed > 0.0f ? speed : kDefaultSwingSpeed;
        camera->SetConversationSwing(true, m_rCameraSwingSpeed, m_frCameraGoal);
    } else {
        camera->SetConversationSwing(false, 0.0f, placed);
        MoveCamera(cameraObject, placed);
    }
    if (Object* hidden = m_olHiddenMember.GetObject()) hidden->Show(false);
}

void ConversationHandler::AlterGazes() {
    Object* initiator = m_olInitiator.GetObject();
    bool initiatorIsMember = false;
    const int n = NumMembers();
    for (int i = 0; i < n; ++i) {
        Object* member = Member(i);
        if (!member) continue;
        if (member == initiator) initiatorIsMember = true;
        AlterGaze(member);
    }
    if (!initiatorIsMember && initiator) AlterGaze(initiator);
}

void ConversationHandler::AlterGaze(Object* member) {
    ConversationMember* talker = ConversationMember::Get(member);
    if (!talker) return;
    Object* speaker = m_olSpeaker.GetObject();
    Object* target = member == speaker ? m_olListener.GetObject() : speaker;
    talker->GetGazeSystem().LookAtObject(target, kGazeHeightPercent);
}
