#include "Game/Camera/GameCamera.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Engine/Debug/Debug.h"
#include "Engine/Math/SaveRecords.h"
#include "Engine/Collide/Collide.h"
#include "Engine/Core/GameState.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/Output.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Render/Display.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/Parameters.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Nav/LineOfSight.h"
#include "Game/Player/CameraSubject.h"
#include "Game/Player/TraceSurfaces.h"
#include "Game/Camera/CutCam.h"
#include "Game/Core/PseudoJoystick.h"
#include "Game/Player/Player.h"
#include "Game/Player/TraceSurfaces.h"
#include "Include/FileIO_PSX2.h"
#include "Shared/DataResource.h"
#include "Engine/Core/RandomStream.h"

namespace {

constexpr float kLevelUnit = 2048.0f;
constexpr float kTrailSpacing2 = 1000000.0f;  // 1000 units, squared
constexpr float kChaseStartFraction = 0.3f;
constexpr float kChaseTurnToLookAt = 0.3f;
constexpr float kChaseTurnKeep = 0.7f;
constexpr float kChaseStopSpeed = 1000.0f;
constexpr float kZoomSpeed = 8000.0f;
constexpr float kZoomNear = 0.65f;
constexpr float kProbeLength = 2048.0f;
constexpr float kCushionSlack = 64.0f;
constexpr float kObjectPushOut = 128.0f;
constexpr float kMinHit2 = 0.00001f;
constexpr float kPlacement = 0.8f;
constexpr float kSideProbeOffset = 500.0f;
constexpr float kSideProbeRate = 5.0f;
constexpr float kDegree = 0.017453292f;
constexpr float kPi = 3.14159265f;
constexpr float kAimedFlip = 3.1415925f;
constexpr float kAimedCollisionEase = 0.2f;
constexpr float kFirstPersonFollow = 0.2f;
constexpr float kFarCamRaise = 32768.0f;  // 16 level units
constexpr unsigned int kCharacterType = 7;
constexpr unsigned int kIgnoredType = 10;
constexpr unsigned int kLandscapeSightFlags = 2;

// What the camera does where its template, or the player's, lacks a parameter.
constexpr struct {
    int initialCameraMode = 0;
    int trackBoundingCenter = 1;
    float rubberBandAcceleration = 15.0f;
    float alphaObjDist = 1000.0f;
    float cushion = 0.25f;
    float cylinderRadius = 0.0f;
    float chaseAcceleration = 5.0f;
    float freelookHorSpeed = 0.5f;
    float findPlayerAccel = 20.0f;
    float findPlayerDecel = 30.0f;
    float findPlayerMaxVelocity = 10.0f;
    float combatCamTravelBuffer = 2.0f;
    float playerTrackDist = 2000.0f;
    float playerTrackHeight = 500.0f;
    float playerCombatCamDist = 6.0f;
    float playerCamAlphaDist = 0.75f;
    float playerFromOffsetX = 0.0f;
    float playerFromOffsetY = 500.0f;
    float playerFromOffsetZ = 0.0f;
    int centerTrackPoint = 0;
    float angularRubberBand = 10.0f;
    float fixPitchTime = 1.0f;
    float collisionMinDelta = 20.0f;
    int collisionFrames = 4;
    float freelookVertSpeed = 0.5f;
    float lookSpringYawAng = 0.0f;
    float lookSpringPitchAng = 0.0f;
    float cameraFPRotateSpeed = 150.0f;
    float cameraFPMaxPitch = 75.0f;
    float maxRotationSpeed = 400.0f;
    float aimedAccelFactor = 4.0f;
    float startTurnBorder = 15.0f;
    float startPitchBorder = 10.0f;
} kDefault;

const VECTOR3D kUp(0.0f, 1.0f, 0.0f);

// A frame's axis made unit length through its stored inverse length.
VECTOR3D UnitAxis(const Frame& f, int i) { return f.GetAxis(i) * f.invLength[i]; }

float TimeStep() { return g_pGameState->GetTimeStep(); }

unsigned int ClassOf(const Object* object) {
    if (!object) return 0;
    const ObjectTemplate* row = (*g_pTemplatedb)(object->GetTemplateIndex());
    return row ? row->GetClassId() : 0;
}

bool IsPlayer(const Object* object) { return ClassOf(object) == GameCamera::kPlayerClassId; }

// A draw uniform in -a..+a.
float Draw(float a) {
    return static_cast<float>(PresentationRand()) * (1.0f / 2147483648.0f) * (2.0f * a) - a;
}

float Sign(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }

// The track-height query: the followed object overwrites the two floats with its tracked height and
// its look-at offset.
struct TrackHeightMessage {
    GameMessage header;
    float height;
    float lookAtOffset;
};
static_assert(sizeof(TrackHeightMessage) == 20, "the track-height query is 20 bytes");

}  // namespace

float GameCamera::s_fSideProbeSign = 0.0f;

const MessageMap GameCamera::s_msgmap[] = {
    MessageMap::Fixed(kMsgLockActor, &GameCamera::HandleMessageLockActor),
    MessageMap::Fixed(kMsgReleaseActor, &GameCamera::HandleMessageReleaseActor),
    MessageMap::End(),
};

CameraSubject* CameraSubject::Get(const Object* object) {
    if (!object) return nullptr;
    return dynamic_cast<CameraSubject*>(object->GetQFLObject());
}

SubjectCamera* SubjectCamera::Get(const Object* object) {
    if (!object) return nullptr;
    return dynamic_cast<SubjectCamera*>(object->GetQFLObject());
}

GameCamera::GameCamera(Object* object) : QFLObject(object) {
    m_LensFilters.Init();
    if (object) object->RegisterMessageMap(s_msgmap);
}

GameCamera::~GameCamera() {
    for (int i = LineOfSight::AlphaObjs.Count() - 1; i >= 0; --i) LineOfSight::AlphaObjs.RemoveObject(i);
    if (g_pSounddb) g_pSounddb->SetListenerObject(nullptr);
    if (g_pObjectManager && g_pObjectManager->GetCameraObject() == m_pEngineObject)
        g_pObjectManager->SetCameraObject(nullptr);
    m_daTrail.Clear();
    m_olTrack.ReleaseObject();
    m_olTarget.ReleaseObject();
    m_olCutCam.ReleaseObject();
    m_daModeStack.Clear();
    if (g_pDeviceManager) m_InputUser.UnlockCommand(-1);
}

bool GameCamera::Is(const Object* object) { return object && ClassOf(object) == kClassId; }

GameCamera* GameCamera::Get(const Object* object) {
    if (!Is(object)) return nullptr;
    QFLObject* q = object->GetQFLObject();
    return q ? static_cast<GameCamera*>(q) : nullptr;
}

bool GameCamera::s_bStartFixed = false;

int GameCamera::Initialize(const ObjInitParams*) {
    SetCameraMode(s_bStartFixed ? eCameraFixed
                                : static_cast<ECameraMode>(
                                      ParamInt(Def::InitialCameraMode, kDefault.initialCameraMode)));
    m_daModeStack.Add(m_eCameraMode);
    m_rFixedPitchY = FLT_MAX;
    m_fResetPosition = 1;
    m_dwFlags |= kFreeMove;
    m_dwFlags &= ~kFixedPitch;
    m_rSpringPitch = m_rSpringYaw = m_rPitchTimer = m_rAimedTurnRate = m_rInterpolationSpeed = 0.0f;
    m_iAutoTurnDir = 0;
    g_pObjectManager->SetCameraObject(m_pEngineObject);
    if (g_pSounddb) g_pSounddb->SetListenerObject(m_pEngineObject);
    m_dwFlags &= ~(kCombatCamera | kFindPlayer);
    m_fFirstRun = true;
    m_rCombatCamDist = -1.0f;
    m_iTrailIndex = -1;
    m_rShakeX = m_rShakeY = 0.0f;
    m_vFindPlayerEnd = VECTOR3D();
    m_iMaxTrailPoints = 24;
    m_rPendingPitch = 0.0f;
    m_iCollisionFrames = 0;
    return 0;
}

bool GameCamera::IsCameraShakeEnabled() const {
    return (m_rShakeX > 0.0f || m_rShakeY > 0.0f) && !g_pGameState->IsGamePaused();
}

CutCam* GameCamera::GetCutCam() {
    Object* o = m_olCutCam.GetObject();
    return o ? dynamic_cast<CutCam*>(o->GetQFLObject()) : nullptr;
}

// ---- Modes -----------------------------------------------------------------------------------------

void GameCamera::SetCameraMode(ECameraMode mode) {
    m_daModeStack.Add(m_eCameraMode);
    SetNewCameraMode(mode);
}

void GameCamera::RestorePrevCamMode() {
    if (m_daModeStack.Count() == 0) return;
    const ECameraMode previous = static_cast<ECameraMode>(m_daModeStack.Last());
    m_daModeStack.RemoveLast();
    SetNewCameraMode(previous);
}

int GameCamera::SetNewCameraMode(ECameraMode mode) {
    if (m_eCameraMode == eCameraFly) m_FlyCam.ExitFlyMode();
    m_rSpringPitch = m_rSpringYaw = m_rAimedTurnRate = 0.0f;
    Object* camera = m_pEngineObject;
    if (mode == eCameraFly) {
        m_eCameraMode = mode;
        return m_FlyCam.EnterFlyMode();
    }
    if (mode == eCameraFollowTracking && m_eCameraMode == eCameraFirstPerson) {
        // Leaving first person: stand over the hero, keep the height.
        if (Object* track = m_olTrack.GetObject()) {
            g_pLand->PreMove(camera);
            Frame& f = camera->GetFrameDirty();
            f.position.x = track->GetPosition().x;
            f.position.z = track->GetPosition().z;
            camera->Moved();
            g_pLand->PostMove(camera);
        }
        m_dwFlags &= ~kCombatCamera;
        m_rCombatCamDist = -1.0f;
        m_vFindPlayerEnd = camera->GetPosition();
    } else if (mode == eCameraFixed) {
        CutCam* cut = GetCutCam();
        if (cut) {
            m_olTrack.SetObject(cut->GetTrackObject());
            g_pLand->PreMove(camera);
            camera->GetFrameDirty().position = cut->GetEngineObject()->GetPosition();
            camera->Moved();
            g_pLand->PostMove(camera);
        } else {
            m_olTrack.ReleaseObject();
        }
    }
    m_eCameraMode = mode;
    return 0;
}

// ---- The frame -------------------------------------------------------------------------------------

int GameCamera::Run() {
    if (m_dwFlags & kLocked) return -6;
    Object* player = g_pObjectManager->GetPlayerObject();
    if (!player) return -6;
    Object* camera = m_pEngineObject;
    g_pLand->PreMove(camera);
    if (m_fFirstRun) {
        m_rTrackDist = player->GetParams().Float(PlayerDef::TrackDist, kDefault.playerTrackDist);
        m_rTrackHeight = player->GetParams().Float(PlayerDef::TrackHeight, kDefault.playerTrackHeight);
        m_daTrail.Add(player->GetWorldSpaceBSphere().center);
        m_fFirstRun = false;
    }
    switch (m_eCameraMode) {
        case eCameraFollowTracking:
        case eCameraFollowTracking2:
        case eCameraFollowFixed:
        case eCameraFirstPerson:
        case eCameraFollowAimed:
            m_olTrack.SetObject(player);
            if (m_olTrack.GetObject()) {
                if (m_eCameraMode == eCameraFollowFixed)
                    FollowFixed();
                else if (m_eCameraMode == eCameraFirstPerson)
                    FirstPerson();
                else if (m_eCameraMode == eCameraFollowAimed)
                    FollowAimed();
                else
                    FollowTracking();
            }
            break;
        case eCameraFly:
            if (Object* track = m_olTrack.GetObject()) {
                if (IsPlayer(track)) {
                    CameraSubject* subject = CameraSubject::Get(track);
                    if (subject && subject->GetCameraAlpha() > 1.0f) subject->SetCameraAlpha(1.0f);
                } else {
                    track->SetAlphaModulate(1.0f);
                }
            }
            m_FlyCam.UpdateCamera();
            break;
        case eCameraFixed:
            FixedCamera();
            break;
        case eCameraNull:
            NullCamera();
            break;
        default:
            break;
    }
    camera->Moved();
    g_pLand->PostMove(camera);
    if (Player::s_bTracePosition) {
        // Beside the hero's line: where the camera went this frame (scripted runs check it follows).
        const VECTOR3D& at = camera->GetPosition();
        const TraceSurfaces surfaces = TraceSurfacesAt(at);
        float box[5] = {};
        HeroScreenBox(box);
        char line[256];
        std::snprintf(line, sizeof line,
                      "camera %.1f %.1f %.1f ground %.1f roof %.1f hero-screen %.0f %.0f %.0f %.0f depth "
                      "%.0f seen %d\n",
                      static_cast<double>(at.x), static_cast<double>(at.y), static_cast<double>(at.z),
                      static_cast<double>(surfaces.ground), static_cast<double>(surfaces.roof),
                      static_cast<double>(box[0]), static_cast<double>(box[1]), static_cast<double>(box[2]),
                      static_cast<double>(box[3]), static_cast<double>(box[4]), HeroPointsSeen());
        OutputDebugString(line);
    }
    return 0;
}

// The screen box (left, top, right, bottom in pixels) of the player's bounding sphere seen from
// where the camera now stands, and the sphere's depth along the view; for the scripted runs that
// check the hero stays in the picture.
void GameCamera::HeroScreenBox(float* box) const {
    Object* player = g_pObjectManager ? g_pObjectManager->GetPlayerObject() : nullptr;
    if (!player || !g_pDisplay) return;
    const Frame& f = m_pEngineObject->GetFrame();
    const BoundingSphere sphere = player->GetWorldSpaceBSphere();
    const VECTOR3D d = sphere.center - f.position;
    const float z = -d.Dot(UnitAxis(f, 2));
    box[4] = z;
    if (z <= 0.0f) return;
    const float w = static_cast<float>(g_pDisplay->GetWidth()),
                h = static_cast<float>(g_pDisplay->GetHeight());
    const float half = g_pDisplay->GetFieldOfViewDegrees() * kDegree * 0.5f;
    const float fx = 0.5f * w / std::tan(half), fy = 0.5f * h / std::tan(half * g_pDisplay->GetAspectRatio());
    const float x = 0.5f * w + d.Dot(UnitAxis(f, 0)) / z * fx, y = 0.5f * h - d.Dot(UnitAxis(f, 1)) / z * fy;
    const float rx = sphere.radius / z * fx, ry = sphere.radius / z * fy;
    box[0] = x - rx;
    box[1] = y - ry;
    box[2] = x + rx;
    box[3] = y + ry;
}

// How many of three points on the hero (low, middle and high on its bounding sphere's axis) the
// camera sees past the landscape and the objects it keeps out of its sight line: the same filter as
// its object avoidance, so characters and the objects it fades hide nothing.
int GameCamera::HeroPointsSeen() const {
    Object* player = g_pObjectManager ? g_pObjectManager->GetPlayerObject() : nullptr;
    const int layer = player ? player->GetLayerIndex() : -1;
    if (!player || layer == -1) return 0;
    const BoundingSphere sphere = player->GetWorldSpaceBSphere();
    const VECTOR3D eye = m_pEngineObject->GetWorldSpaceBSphere().center;
    const VECTOR3D& at = m_pEngineObject->GetPosition();
    const float fade = ParamFloat(Def::AlphaObjDist, kDefault.alphaObjDist);
    player->SetNotCollideable(true);
    int seen = 0;
    for (const float k : {-0.6f, 0.0f, 0.6f}) {
        const VECTOR3D point = sphere.center + kUp * (k * sphere.radius);
        CollideFilter& filter = g_pCollide->GetFilter();
        filter.RevertToDefaults();
        filter.SetTestByType(kIgnoredType, false);
        filter.SetTest(kPlayerClassId, false);
        filter.SetTestByType(kCharacterType, false);
        Object* hitObject = nullptr;
        VECTOR3D impact;
        int hitLayer = -1;
        if (!LineOfSight::IntersectRayLandscapeObj(layer, point, at - point, hitObject, &impact, &hitLayer,
                                                   LineOfSight::kFade, nullptr, 0.0f, eye, fade))
            ++seen;
    }
    player->SetNotCollideable(false);
    return seen;
}

// ---- Shared rules of the follow modes --------------------------------------------------------------

VECTOR3D GameCamera::TrackBase(Object* track) const {
    return ParamInt(Def::TrackBoundingCenter, kDefault.trackBoundingCenter) != 0
               ? track->GetWorldSpaceBSphere().center
               : track->GetPosition();
}

void GameCamera::QueryTrackHeight(Object* track, const VECTOR3D& base, float* height, float* lookAtOffset) {
    TrackHeightMessage query;
    query.header.SetMsgValue(kMsgTrackHeight);
    query.header.SetWord(0);
    query.height = base.y;
    query.lookAtOffset = 0.0f;
    g_pMessage->Message(m_pEngineObject, track, &query.header, sizeof query, 7);
    *height = query.height;
    *lookAtOffset = query.lookAtOffset;
}

VECTOR3D GameCamera::ShakeOffset() const {
    if (!IsCameraShakeEnabled()) return VECTOR3D();
    const Frame& f = m_pEngineObject->GetFrame();
    const float x = Draw(m_rShakeX);
    const float y = Draw(m_rShakeY);
    return UnitAxis(f, 0) * x + UnitAxis(f, 1) * y;
}

void GameCamera::FadeTrackObject(Object* track, const VECTOR3D& lookAt) {
    const float d = (m_pEngineObject->GetPosition() - lookAt).Mag();
    if (IsPlayer(track)) {
        const float near =
            track->GetParams().Float(PlayerDef::CamAlphaDist, kDefault.playerCamAlphaDist) * kLevelUnit;
        const float a = d < near ? d / near : 1.0f;
        CameraSubject* subject = CameraSubject::Get(track);
        if (subject && a < subject->GetCameraAlpha()) subject->SetCameraAlpha(a);
    } else {
        const float fade = ParamFloat(Def::AlphaObjDist, kDefault.alphaObjDist);
        if (d < fade) track->SetAlphaModulate(d / fade);
    }
}

void GameCamera::TurnViewToward(Frame& frame, const VECTOR3D& lookAt) {
    VECTOR3D toLook = lookAt - frame.position;
    toLook.Normalize();
    const VECTOR3D view = toLook * kChaseTurnToLookAt - UnitAxis(frame, 2) * kChaseTurnKeep;
    frame.FaceDirection(view, false, 2, 1, true, false, false);
}

// ---- Follow tracking -------------------------------------------------------------------------------

void GameCamera::FollowTracking() {
    Object* track = m_olTrack.GetObject();
    if (!track) return;
    Object* camera = m_pEngineObject;
    Frame& frame = camera->GetFrameDirty();
    const float dt = TimeStep();
    const VECTOR3D tz = UnitAxis(track->GetFrame(), 2);

    const VECTOR3D base = TrackBase(track);
    float h = base.y, offset = 0.0f;
    QueryTrackHeight(track, base, &h, &offset);
    const VECTOR3D p(base.x, h, base.z);
    const VECTOR3D d = p + kUp * m_rTrackHeight;
    VECTOR3D lookAt = base + kUp * offset;
    const float accel = ParamFloat(Def::FindPlayerAccel, kDefault.findPlayerAccel) * kLevelUnit;
    const float vmax = ParamFloat(Def::FindPlayerMaxVelocity, kDefault.findPlayerMaxVelocity) * kLevelUnit;
    const float startSpeed = kChaseStartFraction * vmax;

    if (m_fResetPosition) {
        m_fResetPosition = 0;
        frame.position = p + tz * m_rTrackDist + kUp * m_rTrackHeight;
        frame.FacePosition(lookAt, 2, 1, true, false, false);
        return;
    }

    VECTOR3D& v = m_vFindPlayerVelocity;
    if (m_daTrail.Count() > 0) {
        if ((d - m_daTrail[0]).Mag2() > kTrailSpacing2) {
            m_daTrail.Add(d);
            for (int i = m_daTrail.Count() - 1; i > 0; --i) m_daTrail[i] = m_daTrail[i - 1];
            m_daTrail[0] = d;
            while (m_daTrail.Count() > m_iMaxTrailPoints) m_daTrail.RemoveLast();
        }
        if ((m_dwFlags & kFindPlayer) && m_iTrailIndex >= 0) {
            VECTOR3D u = m_daTrail[m_iTrailIndex] - frame.position;
            u.Normalize();
            if (v.Mag2() < FLT_MIN)
                v = u * startSpeed;
            else
                v += u * accel * dt;
            v = u * v.Mag();
            if (v.Mag() > vmax) v = v * (vmax / v.Mag());
            TurnViewToward(frame, lookAt);
            frame.position += v * dt;
            m_vFindPlayerEnd = frame.position;
        } else if (m_dwFlags & kFindPlayer) {
            v *= 1.0f - ParamFloat(Def::FindPlayerDecel, kDefault.findPlayerDecel) * 0.01f;
            const VECTOR3D w = v * 0.5f + (lookAt - frame.position) * 0.5f;
            const float wm = w.Mag();
            v = wm > 0.0f ? w * (v.Mag() / wm) : VECTOR3D();
            if (v.Mag() < kChaseStopSpeed) {
                v = VECTOR3D();
                m_dwFlags &= ~kFindPlayer;
            }
            TurnViewToward(frame, lookAt);
            frame.position += v * dt;
        }
    }

    VECTOR3D combat = lookAt;
    if (!(m_dwFlags & (kFindPlayer | kAutoBehindTarget)) && GetCombatCamera(combat, m_rTrackDist))
        lookAt = combat;

    const VECTOR3D c0 = frame.position;
    VECTOR3D c = c0;
    const bool moved = HandleCameraFreeMove(base, c, track->GetFrame());
    if (moved) {
        v = VECTOR3D();
        m_iTrailIndex = -1;
        m_dwFlags &= ~kFindPlayer;
    }
    const VECTOR3D freeMove = c - c0;

    const float half = 0.5f * m_rTrackDist;
    VECTOR3D n(c.x - base.x, 0.0f, c.z - base.z);
    const float fromTrackX = c.x - track->GetPosition().x, fromTrackZ = c.z - track->GetPosition().z;
    float s;
    if (n.Mag2() >= FLT_MIN && (fromTrackX != 0.0f || fromTrackZ != 0.0f)) {
        s = n.Normalize();
        if (s < half) s = half;
        if (s > m_rTrackDist) s = m_rTrackDist;
    } else {
        n = tz;
        s = m_rTrackDist;
    }

    VECTOR3D wanted = p + n * s + kUp * m_rTrackHeight + ShakeOffset();
    const int landscape = AvoidLandscape(wanted, lookAt);
    const int objects = AvoidObjects(wanted, lookAt, true, LineOfSight::kFade);
    const bool collided = landscape != 0 || objects != 0;

    if (collided && s > half && !moved && m_daTrail.Count() > m_iMaxTrailPoints / 2) {
        frame.position = c0;
        m_rCombatCamDist = -1.0f;
        m_dwFlags |= kFindPlayer;
        m_dwFlags &= ~kCombatCamera;
        ChooseTrailPoint(d);
        return;
    }
    if (m_dwFlags & kFindPlayer) m_iTrailIndex = -1;
    if (collided && moved) m_dwFlags |= kFreelookedIntoWall;
    if (!collided) m_dwFlags &= ~kFreelookedIntoWall;

    float t = (collided ? ParamFloat(Def::RubberBandAcceleration, kDefault.rubberBandAcceleration)
                        : ParamFloat(Def::ChaseAcceleration, kDefault.chaseAcceleration)) *
              dt;
    if (t > 1.0f) t = 1.0f;

    VECTOR3D m = wanted - frame.position;
    if (m.Mag2() >= FLT_MIN) {
        const float buffer =
            ParamFloat(Def::CombatCamTravelBuffer, kDefault.combatCamTravelBuffer) * kLevelUnit;
        if (!(m_dwFlags & kCombatCamera) && (m_vFindPlayerEnd - frame.position).Mag2() > buffer * buffer)
            m_dwFlags |= kCombatCamera;
        if (moved && !collided)
            m = (m - freeMove) * t + freeMove;
        else
            m = m * t;
        frame.position += m;
    }

    Frame g = frame;
    g.FacePosition(lookAt, 2, 1, true, false, false);
    if (moved && !(m_dwFlags & kAutoBehindTarget)) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) frame.m[i][j] = g.m[i][j];
        frame.invLength = g.invLength;
    } else {
        frame.SlerpToFrame(g, t);
    }
    FadeTrackObject(track, lookAt);
}

void GameCamera::ChooseTrailPoint(const VECTOR3D& wanted) {
    const VECTOR3D& camera = m_pEngineObject->GetPosition();
    const int n = m_iTrailIndex == -1 ? m_daTrail.Count() : m_iTrailIndex + 1;
    float best = -1.0f;
    int chosen = 0;
    for (int i = 0; i < n && i < m_daTrail.Count(); ++i) {
        const float fromCamera = (m_daTrail[i] - camera).Mag2();
        const float fromWanted = (wanted - m_daTrail[i]).Mag2();
        if (fromWanted < fromCamera && fromCamera * fromWanted > best) {
            best = fromCamera * fromWanted;
            chosen = i;
        }
    }
    m_iTrailIndex = chosen;
}

bool GameCamera::GetCombatCamera(VECTOR3D& lookAt, float& trackDist) {
    Object* player = g_pObjectManager->GetPlayerObject();
    CameraSubject* subject = CameraSubject::Get(player);
    if (!player || !subject) return false;
    Object* target = subject->GetCameraCombatTarget();
    if (!target ||
        !subject->IsCameraTargetHostile(
            target, player->GetParams().Float(PlayerDef::CombatCamDist, kDefault.playerCombatCamDist))) {
        m_rCombatCamDist = -1.0f;
        return false;
    }
    const VECTOR3D& camera = m_pEngineObject->GetPosition();
    VECTOR3D toLook(lookAt.x - camera.x, 0.0f, lookAt.z - camera.z);
    VECTOR3D toTarget(target->GetPosition().x - camera.x, 0.0f, target->GetPosition().z - camera.z);
    const float h = toLook.Normalize();
    toTarget.Normalize();
    const float c = toLook.Dot(toTarget);
    float w = 0.0f;
    if ((m_dwFlags & kCombatCamera) && !(m_dwFlags & kFreelookedIntoWall)) {
        const float trackDist77 = player->GetParams().Float(PlayerDef::TrackDist, kDefault.playerTrackDist);
        const float q = 0.25f * trackDist77, r = 0.5f * trackDist77;
        if (h < q)
            w = 1.0f;
        else if (h < r)
            w = 1.0f - (h - q) / (r - q);
        else
            w = 0.0f;
        const float f = g_pDisplay ? g_pDisplay->GetFieldOfViewDegrees() * kDegree : 0.0f;
        const float alpha = std::acos(std::fabs(c) > 1.0f ? 1.0f : std::fabs(c));
        if (c < 0.0f) {
            w = 1.0f;
        } else if (alpha >= f) {
            w = 1.0f;
        } else if (alpha > f / 2.0f) {
            const float x = (alpha - f / 2.0f) / (f / 2.0f);
            w = x * x * x;
        }
    } else {
        w = 1.0f;
    }
    float e = 0.0f;
    if (g_pDisplay && g_pDisplay->GetWidth() > 0) {
        VECTOR2D screen;
        g_pDisplay->WorldPointToScreen(player->GetPosition(), &screen);
        e = std::fabs(0.5f - screen.x / static_cast<float>(g_pDisplay->GetWidth()));
    }
    const float k = (2.0f * e) * (2.0f * e) * (2.0f * e) * 0.75f + 0.25f;
    w = w + k * (1.0f - w);
    const float g = e * e + 0.25f;
    if (m_rCombatCamDist <= 0.0f) {
        m_rCombatCamDist = trackDist;
        m_vLastCombatLookAt = lookAt;
        return false;
    }
    const VECTOR3D& pp = player->GetPosition();
    const VECTOR3D& tp = target->GetPosition();
    const VECTOR3D& last = m_vLastCombatLookAt;
    lookAt.x = (pp.x * w + tp.x * (1.0f - w)) * g + last.x * (1.0f - g);
    lookAt.z = (pp.z * w + tp.z * (1.0f - w)) * g + last.z * (1.0f - g);
    lookAt.y = lookAt.y * g + last.y * (1.0f - g);
    m_rCombatCamDist = trackDist;
    m_vLastCombatLookAt = lookAt;
    return true;
}

bool GameCamera::HandleCameraFreeMove(const VECTOR3D& centre, VECTOR3D& camPos,
                                      const SimpleFrame& trackFrame) {
    float yaw = 0.0f, zoom = 0.0f;
    bool result = false;
    const Frame& frame = m_pEngineObject->GetFrame();
    if (m_dwFlags & kAutoBehindTarget) {
        VECTOR3D zc = UnitAxis(frame, 2);
        zc.y = 0.0f;
        zc.Normalize();
        VECTOR3D zt = trackFrame.NAxis(2);
        zt.y = 0.0f;
        zt.Normalize();
        const float c = zc.Dot(zt);
        if (c < 0.99f) {
            const int dir = static_cast<int>(Sign(zc.z * zt.x - zc.x * zt.z));
            if (m_iAutoTurnDir == 0 || m_iAutoTurnDir == dir || c < 0.5f) {
                m_iAutoTurnDir = dir;
                yaw = static_cast<float>(dir) * (1.3f - c);
            }
        } else {
            m_iAutoTurnDir = 0;
            m_dwFlags &= ~kAutoBehindTarget;
        }
        zoom = g_pDeviceManager->GetAnalogAxis(&m_InputUser, kCmdZoomNegative, kCmdZoomPositive, eCaptureMax);
    } else if (m_dwFlags & kFreeMove) {
        yaw =
            g_pDeviceManager->GetAnalogAxis(&m_InputUser, kCmdOrbitNegative, kCmdOrbitPositive, eCaptureMax);
        zoom = g_pDeviceManager->GetAnalogAxis(&m_InputUser, kCmdZoomNegative, kCmdZoomPositive, eCaptureMax);
    }
    const float dt = TimeStep();
    if (yaw != 0.0f) {
        Frame copy = frame;
        copy.position = camPos;
        copy.RotateAboutWorldPoint(ParamFloat(Def::FreelookHorSpeed, kDefault.freelookHorSpeed) * yaw * dt,
                                   kUp, centre);
        camPos = copy.position;
        result = true;
    }
    if (zoom != 0.0f) {
        VECTOR3D z = frame.GetAxis(2);
        z.Normalize();
        const VECTOR3D candidate = camPos - z * (zoom * dt * kZoomSpeed);
        const float dx = candidate.x - centre.x, dz = candidate.z - centre.z;
        const float horizontal = std::sqrt(dx * dx + dz * dz);
        if (horizontal >= kZoomNear * m_rTrackDist && horizontal <= m_rTrackDist) {
            camPos = candidate;
            result = true;
        }
    }
    return result;
}

// ---- Collision keeping -----------------------------------------------------------------------------

void GameCamera::Cushion(VECTOR3D& pos, int layer, bool objects, unsigned int flags, const VECTOR3D& eye,
                         float fade) {
    const float c = ParamFloat(Def::Cushion, kDefault.cushion) * kLevelUnit;
    for (int pass = 0; pass < 2; ++pass) {
        const float direction = pass == 0 ? 1.0f : -1.0f;
        VECTOR3D impact;
        int hitLayer = -1;
        bool hit;
        if (objects) {
            Object* hitObject = nullptr;
            hit =
                LineOfSight::IntersectRayLandscapeObj(layer, pos, kUp * (direction * kProbeLength), hitObject,
                                                      &impact, &hitLayer, flags, nullptr, 0.0f, eye, fade);
        } else {
            hit = LineOfSight::IntersectRayLandscape(layer, pos, kUp * (direction * kProbeLength), &impact,
                                                     &hitLayer, flags, nullptr, 0.0f);
        }
        if (!hit) continue;
        const float d = (impact - pos).Mag();
        if (d < c + kCushionSlack) pos -= kUp * (direction * (c - d));
    }
    // A ceiling's surface faces down, so the probe down passes through it from above. A camera
    // over a roof keeps the same cushion off its top: the probe runs up to the camera from below,
    // where only ceilings can be met.
    VECTOR3D impact;
    int hitLayer = -1;
    const VECTOR3D below = pos - kUp * kProbeLength;
    if (LineOfSight::IntersectRayLandscape(layer, below, kUp * kProbeLength, &impact, &hitLayer,
                                           kLandscapeSightFlags, nullptr, 0.0f)) {
        const float d = pos.y - impact.y;
        if (d < c + kCushionSlack) pos += kUp * (c - d);
    }
}

int GameCamera::AvoidLandscape(VECTOR3D& pos, const VECTOR3D& lookAt) {
    Object* track = m_olTrack.GetObject();
    const int layer = track ? track->GetLayerIndex() : -1;
    if (layer == -1) return 0;
    g_pCollide->GetFilter().RevertToDefaults();
    VECTOR3D impact;
    int hitLayer = -1;
    const bool hit = LineOfSight::IntersectRayLandscape(
        layer, lookAt, pos - lookAt, &impact, &hitLayer, kLandscapeSightFlags, nullptr,
        ParamFloat(Def::CylinderRadius, kDefault.cylinderRadius) * kLevelUnit);
    if (hit) pos = impact;
    Cushion(pos, layer, false, kLandscapeSightFlags, VECTOR3D(), 0.0f);
    return hit ? 1 : 0;
}

int GameCamera::AvoidObjects(VECTOR3D& pos, const VECTOR3D& lookAt, bool ignoreCharacters,
                             unsigned int losFlags) {
    Object* track = m_olTrack.GetObject();
    const int layer = track ? track->GetLayerIndex() : -1;
    if (layer == -1) return 0;
    const bool zero = lookAt.x == 0.0f && lookAt.y == 0.0f && lookAt.z == 0.0f;
    const VECTOR3D o = zero ? track->GetPosition() : lookAt;
    VECTOR3D h;
    CollideFilter& filter = g_pCollide->GetFilter();
    filter.RevertToDefaults();
    filter.SetTestByType(kIgnoredType, false);
    if (ignoreCharacters) {
        filter.SetTest(kPlayerClassId, false);
        filter.SetTestByType(kCharacterType, false);
    }
    track->SetNotCollideable(true);
    VECTOR3D eye;
    float fade = 0.0f;
    if (losFlags & LineOfSight::kFade) {
        eye = m_pEngineObject->GetWorldSpaceBSphere().center;
        fade = ParamFloat(Def::AlphaObjDist, kDefault.alphaObjDist);
    }
    const float r = ParamFloat(Def::CylinderRadius, kDefault.cylinderRadius) * kLevelUnit;
    const VECTOR3D dir = pos - o;
    Object* hitObject = nullptr;
    int hitLayer = -1;
    const bool hit = LineOfSight::IntersectRayLandscapeObj(layer, o, dir, hitObject, &h, &hitLayer, losFlags,
                                                           nullptr, r, eye, fade);
    if ((h - o).Mag2() <= kMinHit2) {
        track->SetNotCollideable(false);
        return 0;
    }
    const bool character = hitObject && hitObject->IsCharacter();
    if (hit && r > 0.0f) {
        const float k = character ? 1.0f : 4.0f;
        h -= dir.Normalized() * (k * r);
        const VECTOR3D back = (o - h).Normalized();
        if (back.Dot(dir.Normalized()) != -1.0f) h = o + dir * (kPlacement * (o - h).Mag() / dir.Mag());
        if (dir.Mag2() < (pos - h).Mag2()) h = o + dir * 0.001f;
    }
    track->SetNotCollideable(false);

    int result = 0;
    if (hit && hitObject) {
        if (!character) {
            result = 1;
        } else {
            if (ignoreCharacters) return 0;
            const VECTOR3D centre = hitObject->GetWorldSpaceBSphere().center;
            if ((o - centre).Dot(dir) > 0.0f) return 0;
            result = 2;
            CharacterAvoision(hitObject, pos, lookAt);
        }
        if ((pos - lookAt).Mag2() < (h - lookAt).Mag2() && !character) return 0;
        VECTOR3D away = pos - h;
        if (away.Mag2() > 0.0f)
            pos = h - away.Normalized() * kObjectPushOut;
        else
            pos = h;
    }
    Cushion(pos, layer, true, losFlags, eye, fade);
    return result;
}

int GameCamera::CharacterAvoision(Object*, VECTOR3D&, const VECTOR3D&) { return 0; }

int GameCamera::DetermineCollisionResponse(VECTOR3D& pos, const VECTOR3D&, const VECTOR3D& target) {
    Object* track = m_olTrack.GetObject();
    const int layer = track ? track->GetLayerIndex() : -1;
    if (track) track->SetNotCollideable(true);
    const Frame& frame = m_pEngineObject->GetFrame();
    VECTOR3D x = frame.GetAxis(0);
    x.Normalize();
    const VECTOR3D eye = m_pEngineObject->GetWorldSpaceBSphere().center;
    const float fade = ParamFloat(Def::AlphaObjDist, kDefault.alphaObjDist);
    const VECTOR3D firstStart = target - x * kSideProbeOffset;
    const VECTOR3D secondStart = target + x * kSideProbeOffset;
    VECTOR3D firstHit, secondHit;
    Object* hitObject = nullptr;
    int hitLayer = -1;
    const bool first =
        LineOfSight::IntersectRayLandscapeObj(layer, firstStart, pos - firstStart, hitObject, &firstHit,
                                              &hitLayer, LineOfSight::kFade, nullptr, 0.0f, eye, fade);
    hitObject = nullptr;
    const bool second =
        LineOfSight::IntersectRayLandscapeObj(layer, secondStart, pos - secondStart, hitObject, &secondHit,
                                              &hitLayer, LineOfSight::kFade, nullptr, 0.0f, eye, fade);
    if (first) s_fSideProbeSign = 1.0f;
    if (second) s_fSideProbeSign = -1.0f;
    float rate = kSideProbeRate;
    if (first != second) {
        const float ray = (pos - secondStart).Mag();
        rate = ray > 0.0f ? (1.0f - (secondStart - secondHit).Mag() / ray) * kSideProbeRate : kSideProbeRate;
    }
    Frame copy = frame;
    copy.position = pos;
    copy.RotateAboutWorldPoint(s_fSideProbeSign * rate * TimeStep(), kUp, target);
    pos = copy.position;
    if (track) track->SetNotCollideable(false);
    return 0;
}

// ---- Messages --------------------------------------------------------------------------------------

int GameCamera::HandleMessageLockActor(Param_Message*) {
    m_dwFlags |= kLocked;
    return 0;
}

int GameCamera::HandleMessageReleaseActor(Param_Message*) {
    m_dwFlags &= ~kLocked;
    m_fResetPosition = 1;
    return 0;
}

// ---- Target zones ----------------------------------------------------------------------------------

int GameCamera::SetTargetZoneTop(ETargetZone* z) const {
    if (!z) return 0;
    *z = IsLeftZone(*z) ? eZoneTopLeft : (IsRightZone(*z) ? eZoneTopRight : eZoneTop);
    return 1;
}

int GameCamera::SetTargetZoneBottom(ETargetZone* z) const {
    if (!z) return 0;
    *z = IsLeftZone(*z) ? eZoneBottomLeft : (IsRightZone(*z) ? eZoneBottomRight : eZoneBottom);
    return 1;
}

int GameCamera::SetTargetZoneLeft(ETargetZone* z) const {
    if (!z) return 0;
    *z = IsTopZone(*z) ? eZoneTopLeft : (IsBottomZone(*z) ? eZoneBottomLeft : eZoneLeft);
    return 1;
}

int GameCamera::SetTargetZoneRight(ETargetZone* z) const {
    if (!z) return 0;
    *z = IsTopZone(*z) ? eZoneTopRight : (IsBottomZone(*z) ? eZoneBottomRight : eZoneRight);
    return 1;
}

// ---- Saving ----------------------------------------------------------------------------------------

int GameCamera::Save(DataResource* res) {
    res->Write(m_fFirstRun);
    res->Write(static_cast<int>(m_eCameraMode));
    res->Write(m_iAutoTurnDir);
    res->Write(m_iMaxTrailPoints);
    res->Write(m_iTrailIndex);
    const float floats[] = {m_rSpringPitch, m_rSpringYaw,     m_rPendingPitch,
                            m_rPitchTimer,  m_rAimedTurnRate, m_rInterpolationSpeed,
                            m_rFixedPitchY, m_rTrackHeight,   m_rTrackDist,
                            m_rShakeY,      m_rShakeX};
    for (float f : floats) res->Write(f);
    res->Write(static_cast<int>(m_dwFlags));
    res->Write(m_daModeStack.Count());
    for (int i = 0; i < m_daModeStack.Count(); ++i) res->Write(m_daModeStack[i]);
    m_olTrack.Save(res);
    m_olTarget.Save(res);
    m_olCutCam.Save(res);
    res->WriteData(&m_frTarget, sizeof(Frame));
    return 0;
}

int GameCamera::Load(DataResource* res) {
    res->Read(&m_fFirstRun);
    int mode = 0;
    res->Read(&mode);
    m_eCameraMode = static_cast<ECameraMode>(mode);
    res->Read(&m_iAutoTurnDir);
    res->Read(&m_iMaxTrailPoints);
    res->Read(&m_iTrailIndex);
    float* floats[] = {&m_rSpringPitch, &m_rSpringYaw,     &m_rPendingPitch,
                       &m_rPitchTimer,  &m_rAimedTurnRate, &m_rInterpolationSpeed,
                       &m_rFixedPitchY, &m_rTrackHeight,   &m_rTrackDist,
                       &m_rShakeY,      &m_rShakeX};
    for (float* f : floats) res->Read(f);
    res->Read(&m_dwFlags);
    int n = 0;
    res->Read(&n);
    if (n < 0) n = 0;
    while (m_daModeStack.Count() > n) m_daModeStack.RemoveLast();
    while (m_daModeStack.Count() < n) m_daModeStack.Add(0);
    for (int i = 0; i < n; ++i) res->Read(&m_daModeStack[i]);
    m_olTrack.Load(res);
    m_olTarget.Load(res);
    m_olCutCam.Load(res);
    unsigned int size = sizeof(Frame);
    res->ReadData(&m_frTarget, &size);
    // The camera aims from it: a target that is no number would turn the view into one.
    if (!saverecord::Finite(static_cast<const SimpleFrame&>(m_frTarget))) {
        g_pDebug->GetOutput()->Error("Load game failure: the camera's target is not a number\n");
        return -1;
    }
    m_fResetPosition = 1;
    m_rCombatCamDist = -1.0f;
    m_vFindPlayerEnd = VECTOR3D();
    // A loaded camera is not initialised: it registers itself here.
    g_pObjectManager->SetCameraObject(m_pEngineObject);
    if (g_pSounddb) g_pSounddb->SetListenerObject(m_pEngineObject);
    return 0;
}

// ---- Follow fixed ----------------------------------------------------------------------------------

int GameCamera::m_idFarCam = -1;

namespace {

// The turn about a frame's own X axis that brings the view (−Z) toward v within the vertical plane
// of the view: its size and its sign (−size when the point lies below).
float PitchToward(const Frame& frame, const VECTOR3D& v) {
    const VECTOR3D z = UnitAxis(frame, 2);
    const VECTOR3D d = -z;
    const float s = v.Dot(d);
    const VECTOR3D w = VECTOR3D(d.x * s, v.y, d.z * s).Normalized();
    float c = w.Dot(d);
    if (c > 1.0f) c = 1.0f;
    if (c < -1.0f) c = -1.0f;
    const float alpha = std::acos(c);
    const float q = z.Cross(v).Cross(v).y;
    return q > 0.0f ? -alpha : (q < 0.0f ? alpha : 0.0f);
}

// A level rotation looking along -z: X horizontal, Y = Z x X, so the camera never rolls.
void Level(Frame& frame, const VECTOR3D& z) {
    VECTOR3D x = kUp.Cross(z);
    x.y = 0.0f;
    x.Normalize();
    frame.SetAxis(0, x);
    frame.SetAxis(1, z.Cross(x));
    frame.SetAxis(2, z);
    frame.invLength = VECTOR3D(1.0f, 1.0f, 1.0f);
}

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

void GameCamera::FollowFixed() {
    Object* track = m_olTrack.GetObject();
    if (!track) return;
    Object* camera = m_pEngineObject;
    Frame& frame = camera->GetFrameDirty();
    const float dt = TimeStep();
    float ta = ParamFloat(Def::AngularRubberBand, kDefault.angularRubberBand) * dt;
    if (ta > 1.0f) ta = 1.0f;
    float t = ParamFloat(Def::RubberBandAcceleration, kDefault.rubberBandAcceleration) * dt;
    if (t > 1.0f) t = 1.0f;
    VECTOR3D tz = UnitAxis(track->GetFrame(), 2);
    const VECTOR3D cz = UnitAxis(frame, 2);
    const float yawMax = ParamFloat(Def::LookSpringYawAng, kDefault.lookSpringYawAng) * kDegree;
    const float pitchMax = ParamFloat(Def::LookSpringPitchAng, kDefault.lookSpringPitchAng) * kDegree;

    if (yawMax > 0.0f) {
        const float input =
            g_pDeviceManager->GetAnalogAxis(&m_InputUser, kCmdOrbitPositive, kCmdOrbitNegative, eCaptureMax);
        m_rSpringYaw += (input * yawMax - m_rSpringYaw) * t *
                        ParamFloat(Def::FreelookHorSpeed, kDefault.freelookHorSpeed);
        tz.Rotate(m_rSpringYaw, track->GetFrame().NAxis(1));
    }
    VECTOR3D f = cz + (tz - cz) * ta;
    f.y = 0.0f;
    f.Normalize();
    VECTOR3D u = f.Cross(kUp).Normalized().Cross(f);
    bool springActive = false;
    if (pitchMax > 0.0f) {
        const float input =
            g_pDeviceManager->GetAnalogAxis(&m_InputUser, kCmdZoomNegative, kCmdZoomPositive, eCaptureMax);
        m_rSpringPitch += (input * pitchMax - m_rSpringPitch) * t *
                          ParamFloat(Def::FreelookVertSpeed, kDefault.freelookVertSpeed);
        springActive = std::fabs(m_rSpringPitch) > 0.001f;
        const VECTOR3D fSide = f.Cross(kUp).Normalized();
        const VECTOR3D tSide = tz.Cross(kUp).Normalized();
        f.Rotate(m_rSpringPitch, fSide);
        tz.Rotate(m_rSpringPitch, tSide);
        u = -(f.Cross(f.Cross(kUp).Normalized()));
    }
    frame.SetFromNV(f, u);

    const VECTOR3D base = TrackBase(track);
    float h = base.y, offset = 0.0f;
    QueryTrackHeight(track, base, &h, &offset);
    if (m_idFarCam < 0 && g_pDebug) m_idFarCam = g_pDebug->RegisterCheatCode("Pull Camera Back Far");
    if (g_pDebug && g_pDebug->GetDynamicCheatCode(m_idFarCam)) h += kFarCamRaise;
    const VECTOR3D p(base.x, h, base.z);
    const VECTOR3D lookAt = base + kUp * offset;

    VECTOR3D w1 = p + f * m_rTrackDist + u * m_rTrackHeight;
    VECTOR3D w2 = p + tz * m_rTrackDist + u * m_rTrackHeight;
    const bool shake = IsCameraShakeEnabled();
    if (shake) {
        const VECTOR3D x = UnitAxis(frame, 0), y = UnitAxis(frame, 1);
        const float x1 = Draw(m_rShakeX), x2 = Draw(m_rShakeX), y1 = Draw(m_rShakeY), y2 = Draw(m_rShakeY);
        w1 += x * x1 + y * y1;
        w2 += x * x2 + y * y2;
    }
    const int landscape = AvoidLandscape(w2, lookAt);
    const int objects = AvoidObjects(w2, lookAt, true, LineOfSight::kFade);
    const bool collided = landscape != 0 || objects != 0;
    if (collided) w1 = w2;

    if (!collided) {
        m_iCollisionFrames = 0;
    } else {
        ++m_iCollisionFrames;
        const int snapAfter = ParamInt(Def::CollisionFrames, kDefault.collisionFrames);
        if (snapAfter >= 0 && m_iCollisionFrames >= snapAfter) {
            t = 1.0f;
            m_iCollisionFrames = 0;
        } else {
            const float least = ParamFloat(Def::CollisionMinDelta, kDefault.collisionMinDelta) * 0.01f;
            if (t < least) t = least;
        }
    }

    if (m_fResetPosition) {
        frame.position = w1;
        frame.FacePosition(lookAt, 2, 1, true, false, false);
        m_fResetPosition = 0;
    } else {
        frame.position += (w1 - frame.position) * t;
    }

    const VECTOR3D v = lookAt - frame.position;
    const float correction = PitchToward(frame, v);
    if (!(m_dwFlags & kFixedPitch) || springActive || (m_dwFlags & kFixedPitchHold))
        frame.Rotate(correction, 0);

    VECTOR3D z = UnitAxis(frame, 2);
    if (ParamInt(Def::CenterTrackPoint, kDefault.centerTrackPoint) != 0 && !shake) {
        VECTOR3D g = v;
        const bool fixed = (m_dwFlags & kFixedPitch) != 0;
        if (!(m_dwFlags & kFixedPitchHold) && springActive && fixed) m_dwFlags |= kFixedPitchHold;
        if (collided) m_dwFlags &= ~kFixedPitchHold;
        const float y0 = -z.y;
        const float flat = std::sqrt(v.x * v.x + v.z * v.z);
        // A view height never remembered holds the current one.
        if (m_rFixedPitchY == FLT_MAX) m_rFixedPitchY = y0;
        if ((m_dwFlags & kFixedPitchHold) && (!fixed || springActive)) {
            m_rPitchTimer -= t;
            if (m_rPitchTimer < 0.0f) {
                m_dwFlags &= ~kFixedPitchHold;
            } else if (flat > 0.0f) {
                const float y = y0 + m_rPitchTimer * (m_rFixedPitchY - y0);
                const float k = (1.0f - y * y) / flat;
                g = VECTOR3D(v.x * k, y, v.z * k);
            }
        } else if (!fixed || springActive) {
            m_rFixedPitchY = y0;
        } else {
            m_dwFlags |= kFixedPitchHold;
            if (flat > 0.0f) {
                const float k = (1.0f - m_rFixedPitchY * m_rFixedPitchY) / flat;
                g = VECTOR3D(v.x * k, m_rFixedPitchY, v.z * k);
            }
            m_rPitchTimer = ParamFloat(Def::FixPitchTime, kDefault.fixPitchTime);
        }
        if (m_rPendingPitch != 0.0f) {
            const float step = ParamFloat(Def::MaxRotationSpeed, kDefault.maxRotationSpeed) * dt * kDegree;
            if (std::fabs(m_rPendingPitch) <= step)
                m_rPendingPitch = 0.0f;
            else
                m_rPendingPitch -= m_rPendingPitch > 0.0f ? step : -step;
            g.Rotate(m_rPendingPitch, frame.NAxis(0));
        }
        if (g.Mag2() >= FLT_MIN) z = -g.Normalized();
    }
    Level(frame, z);
    FadeTrackObject(track, lookAt);
}

// ---- Follow aimed ----------------------------------------------------------------------------------

namespace {

// The world direction through a screen point. The display gives the ray back toward the eye in the
// camera's own axes; turned by the camera's frame and reversed, it points into the scene.
VECTOR3D ScreenRay(const Frame& frame, float sx, float sy) {
    VECTOR3D r;
    g_pDisplay->ScreenPointToWorldRay(VECTOR2D(sx, sy), &r);
    return -(UnitAxis(frame, 0) * r.x + UnitAxis(frame, 1) * r.y + UnitAxis(frame, 2) * r.z);
}

bool DisplayMeasures() {
    return g_pDisplay && g_pDisplay->GetWorldToPixelX() != 0.0f && g_pDisplay->GetWorldToPixelY() != 0.0f;
}

}  // namespace

float GameCamera::s_fPrevAimedPitch = -FLT_MAX;

ETargetZone GameCamera::GetTargetBorderZone(Object* target, float* pScale, float*) {
    if (pScale) *pScale = 0.0f;
    if (!target) target = m_olTarget.GetObject();
    if (!target || !g_pDisplay) return eZoneNone;
    const float hb = ParamFloat(Def::StartTurnBorder, kDefault.startTurnBorder) * 0.01f;
    const float vb = ParamFloat(Def::StartPitchBorder, kDefault.startPitchBorder) * 0.01f;
    if (hb == 0.0f && vb == 0.0f) return eZoneNone;
    const float hh = g_pDisplay->GetFieldOfViewDegrees() * (kPi / 360.0f);
    const float hv = hh * g_pDisplay->GetAspectRatio();
    const Frame& frame = m_pEngineObject->GetFrame();
    const VECTOR3D f = -UnitAxis(frame, 2);
    const VECTOR3D d = target->GetWorldSpaceBSphere().center - frame.position;
    const float ch = VECTOR3D(d.x, 0.0f, d.z).Normalized().Dot(VECTOR3D(f.x, 0.0f, f.z).Normalized());
    const float ah = std::acos(Clamp(ch, -1.0f, 1.0f)) + hh * hb;
    const float s = d.Dot(f);
    const float cv = VECTOR3D(f.x * s, d.y, f.z * s).Normalized().Dot(f);
    const float av = std::acos(Clamp(cv, -1.0f, 1.0f)) + hv * vb;
    const float q = d.z * f.x - d.x * f.z;
    if (ah > hh) {
        if (pScale) *pScale = 1.0f - hh / ah;
        return q > 0.0f ? eZoneRight : eZoneLeft;
    }
    if (av > hv) {
        if (!pScale) return d.y > 0.0f ? eZoneTop : eZoneBottom;
        *pScale = 1.0f - hv / av;
        const bool right = q < 0.0f;
        if (d.y > 0.0f) return right ? eZoneTopRight : eZoneTopLeft;
        return right ? eZoneBottomRight : eZoneBottomLeft;
    }
    return eZoneNone;
}

void GameCamera::FollowAimed() {
    Object* track = m_olTrack.GetObject();
    if (!track) return;
    Object* camera = m_pEngineObject;
    Frame& frame = camera->GetFrameDirty();
    const float dt = TimeStep();
    if (UnitAxis(frame, 1).y < 0.0f) frame.Rotate(kAimedFlip, 2);

    const VECTOR3D base = TrackBase(track);
    float h = base.y, offset = 0.0f;
    QueryTrackHeight(track, base, &h, &offset);
    const VECTOR3D lookAt = base + kUp * offset;
    const VECTOR3D z = UnitAxis(frame, 2);
    VECTOR3D wanted(base.x + z.x * m_rTrackDist, h + m_rTrackHeight, base.z + z.z * m_rTrackDist);
    wanted += ShakeOffset();
    const int landscape = AvoidLandscape(wanted, lookAt);
    const int objects = AvoidObjects(wanted, lookAt, true, LineOfSight::kFade);
    float t = ParamFloat(Def::RubberBandAcceleration, kDefault.rubberBandAcceleration) * dt;
    if (t > 1.0f) t = 1.0f;
    if ((landscape != 0 || objects != 0) && t < kAimedCollisionEase) t = kAimedCollisionEase;
    frame.position += (wanted - frame.position) * t;

    float scale = 0.0f;
    const ETargetZone zone = DisplayMeasures() ? GetTargetBorderZone(nullptr, &scale, nullptr) : eZoneNone;
    const float m = ParamFloat(Def::MaxRotationSpeed, kDefault.maxRotationSpeed) * dt * kDegree;
    const float accel = ParamFloat(Def::AimedAccelFactor, kDefault.aimedAccelFactor);
    float e = 0.0f;
    Object* target = m_olTarget.GetObject();
    if (zone != eZoneNone && target) {
        const VECTOR3D d = (target->GetPosition() - frame.position).Normalized();
        const float border = static_cast<float>(g_pDisplay->GetWidth()) *
                             ParamFloat(Def::StartTurnBorder, kDefault.startTurnBorder) * 0.01f;
        const float w = static_cast<float>(g_pDisplay->GetWidth());
        const float mid = static_cast<float>(g_pDisplay->GetHeight()) * 0.5f;
        if (IsLeftZone(zone))
            e = std::acos(Clamp(d.Dot(ScreenRay(frame, border, mid).Normalized()), -1.0f, 1.0f));
        else if (IsRightZone(zone))
            e = -std::acos(Clamp(d.Dot(ScreenRay(frame, w - border, mid).Normalized()), -1.0f, 1.0f));
        const float gain = accel * accel * scale * scale;
        e *= gain < 1.0f ? gain : 1.0f;
        e = Clamp(e, -m, m);
    }
    const float r = m_rAimedTurnRate;
    if (Sign(e) != Sign(r)) {
        const float change = accel * accel * dt * m;
        e = Clamp(e, r * dt - change, r * dt + change);
    }
    m_rAimedTurnRate = dt > 0.0f ? e / dt : 0.0f;
    frame.Rotate(e, kUp);

    const VECTOR3D v = lookAt - frame.position;
    {
        const VECTOR3D d = -UnitAxis(frame, 2);
        const float s = v.Dot(d);
        const VECTOR3D w = VECTOR3D(d.x * s, v.y, d.z * s).Normalized();
        const float k = w.Dot(d);
        if (k >= 0.0f && k < 0.999999f) {
            const float sigma = Sign(UnitAxis(frame, 2).Cross(v).Cross(v).y);
            const float a = std::acos(k) * sigma;
            const float prev = Sign(s_fPrevAimedPitch);
            s_fPrevAimedPitch = a;
            Frame g = frame;
            if (!(m_dwFlags & kFixedPitch)) g.Rotate(-a, 0);
            const float sigmaG = Sign(UnitAxis(g, 2).Cross(v).Cross(v).y);
            if (!(sigmaG == prev && sigmaG != sigma)) frame = static_cast<const SimpleFrame&>(g);
        }
    }
    const VECTOR3D view = -UnitAxis(frame, 2);
    const float pending = std::acos(Clamp(v.Normalized().Dot(view), -1.0f, 1.0f));
    const float side = UnitAxis(frame, 2).Cross(v).y;
    m_rPendingPitch = side > 0.0f ? pending : (side < 0.0f ? -pending : 0.0f);
    FadeTrackObject(track, lookAt);
}

// ---- First person and fixed position ---------------------------------------------------------------

void GameCamera::FirstPerson() {
    Object* track = m_olTrack.GetObject();
    Object* player = g_pObjectManager->GetPlayerObject();
    if (!track || !player) return;
    Object* camera = m_pEngineObject;
    Frame& frame = camera->GetFrameDirty();
    const float dt = TimeStep();
    const ParamClass& hero = player->GetParams();
    const VECTOR3D o(hero.Float(PlayerDef::FromPlayerOffsetX, kDefault.playerFromOffsetX),
                     hero.Float(PlayerDef::FromPlayerOffsetY, kDefault.playerFromOffsetY),
                     -hero.Float(PlayerDef::FromPlayerOffsetZ, kDefault.playerFromOffsetZ));
    const float t =
        Clamp(ParamFloat(Def::RubberBandAcceleration, kDefault.rubberBandAcceleration) * dt, -1.0f, 1.0f);
    const VECTOR3D eye = track->GetWorldSpaceBSphere().center + o;
    VECTOR3D s = (eye - frame.position) * t;
    s += ShakeOffset();
    if (s.Mag2() >= FLT_MIN) frame.position += s;
    CameraSubject* subject = CameraSubject::Get(player);
    if (subject && subject->GetCameraAlpha() != 0.0f) {
        Frame hero = player->GetFrame();
        frame.SlerpToFrame(hero, kFirstPersonFollow);
    }

    const VECTOR2D stick = g_pGameState->IsGamePaused() ? VECTOR2D(0.0f, 0.0f) : g_pjsFPAim.GetRawVector();
    FirstPersonTurn(frame, stick.x, stick.y,
                    ParamFloat(Def::CameraFPRotateSpeed, kDefault.cameraFPRotateSpeed) * dt * kDegree,
                    ParamFloat(Def::CameraFPMaxPitch, kDefault.cameraFPMaxPitch) * kDegree);
}

void GameCamera::FirstPersonTurn(Frame& frame, float x, float y, float rate, float limit) {
    const float m = x * x + y * y;
    if (m < FLT_MIN) return;
    const float r = m * m * rate;
    frame.Rotate(-x * r, kUp);
    frame.Rotate(-y * r, 0);
    const float zy = UnitAxis(frame, 2).y;
    if (std::fabs(zy) <= std::sin(limit)) return;
    VECTOR3D side = UnitAxis(frame, 0);
    side.y = 0.0f;
    side.Normalize();
    frame.SetAxis(0, side);
    frame.SetAxis(1, kUp);
    frame.SetAxis(2, side.Cross(kUp));
    frame.invLength = VECTOR3D(1.0f, 1.0f, 1.0f);
    if (zy > 0.0f)
        frame.Rotate(-limit, 0);
    else if (zy < 0.0f)
        frame.Rotate(limit, 0);
}

bool GameCamera::FixedLookAt(const Frame& frame, const VECTOR3D& to, Frame* out) {
    const VECTOR3D d = to - frame.position;
    const float flat = std::sqrt(d.x * d.x + d.z * d.z);
    const float full = d.Mag();
    // On the camera's own position there is nothing to turn toward.
    if (full <= 0.0f) return false;
    float yaw;
    if (flat > 0.0f) {
        yaw = std::acos(Clamp(-d.z / flat, -1.0f, 1.0f));
        if (d.x / flat > 0.0f) yaw = -yaw;
    } else {
        // Straight above or below, the yaw is undefined: keep the one the camera has.
        const VECTOR3D z = UnitAxis(frame, 2);
        yaw = (z.x != 0.0f || z.z != 0.0f) ? std::atan2(z.x, z.z) : 0.0f;
    }
    const float pitch = std::asin(Clamp(d.y / full, -1.0f, 1.0f));
    Frame target;
    target.position = frame.position;
    target.Rotate(yaw, 1);
    target.Rotate(pitch, 0);
    *out = target;
    return true;
}

void GameCamera::FixedCamera() {
    const bool ease = (m_dwFlags & kFixedInterpolation) != 0;
    Object* track = m_olTrack.GetObject();
    if (!track && !ease) return;
    Object* camera = m_pEngineObject;
    Frame& frame = camera->GetFrameDirty();
    const float dt = TimeStep();
    if (ease) {
        const float rate = m_rInterpolationSpeed > 0.0f
                               ? m_rInterpolationSpeed
                               : ParamFloat(Def::RubberBandAcceleration, kDefault.rubberBandAcceleration);
        float t = rate * dt;
        if (t > 1.0f) t = 1.0f;
        frame.position += (m_frTarget.position - frame.position) * t;
    }
    if (track) FixedLookAt(frame, track->GetPosition(), &m_frTarget);
    if (!ease) {
        frame = m_frTarget;
        return;
    }
    const float rate = m_rInterpolationSpeed > 0.0f
                           ? m_rInterpolationSpeed
                           : ParamFloat(Def::AngularRubberBand, kDefault.angularRubberBand);
    float t = rate * dt;
    if (t > 1.0f) t = 1.0f;
    frame.SlerpToFrame(m_frTarget, t);
}

// ---- The fly camera's drop -------------------------------------------------------------------------

int GameCamera::HandlePlayerDropCheat() {
    if (m_eCameraMode != eCameraFly) {
        if (g_pDebug && g_pDebug->GetOutput())
            g_pDebug->GetOutput()->Error("Trying to Drop & not in Fly-Cam mode! %d",
                                         static_cast<int>(m_eCameraMode));
        return 0;
    }
    Object* playerObject = g_pObjectManager->GetPlayerObject();
    Player* player = Player::Get(playerObject);
    if (!player) return 0;
    SimpleFrame at;
    at.position = m_pEngineObject->GetPosition();
    player->Teleport(at);
    VECTOR3D d = UnitAxis(m_pEngineObject->GetFrame(), 2);
    d.y = 0.0f;
    d.Normalize();
    playerObject->GetFrameDirty().FaceDirection(-d, false, 2, 1, true, false, false);
    playerObject->Moved();
    return 1;
}

void GameCamera::SetConversationSwing(bool on, float speed, const Frame& goal) {
    SetFlag(kFixedInterpolation, on);
    if (!on) return;
    m_rInterpolationSpeed = speed;
    m_frTarget = goal;
}
