// GameCamera: the game-side object of the level's one camera object. It runs after every other
// object of the frame and leaves the camera object's frame where the engine renders from. Modes
// change through a stack, so that whatever takes the camera over gives back the mode it found.
#pragma once

#include "Engine/Input/InputDeviceManager.h"
#include "Engine/Math/Frame.h"
#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjectLink.h"
#include "Engine/World/QFLObject.h"
#include "Game/Camera/LensFilterHandler.h"
#include "Game/Camera/FlyCam.h"
#include "Game/Conversation/ConversationCamera.h"
#include "Game/Player/CameraSubject.h"
#include "Shared/Dynarray.h"
#include "Game/GeneratedFiles/Definitions.h"

class CutCam;
struct MessageMap;

enum ETargetZone : int {
    eZoneNone = 0,
    eZoneLeft = 1,
    eZoneTopLeft = 2,
    eZoneTop = 3,
    eZoneTopRight = 4,
    eZoneRight = 5,
    eZoneBottomRight = 6,
    eZoneBottom = 7,
    eZoneBottomLeft = 8,
};

class GameCamera : public QFLObject, public SubjectCamera, public ConversationCamera {
public:
    static constexpr unsigned int kClassId = CameraDef::kClassId;
    static constexpr unsigned int kPlayerClassId = PlayerDef::kClassId;
    static constexpr unsigned int kMsgTrackHeight = 0x2002;
    static constexpr unsigned int kMsgLockActor = 0x1001;
    static constexpr unsigned int kMsgReleaseActor = 0x1002;

    // Bits of m_dwFlags.
    enum : unsigned int {
        kFreeMove = 0x1,
        kAutoBehindTarget = 0x2,
        kFixedPitch = 0x4,
        kFixedPitchHold = 0x8,
        kLocked = 0x10,
        kFixedInterpolation = 0x20,
        kCombatCamera = 0x40,
        kFindPlayer = 0x80,
        kFreelookedIntoWall = 0x100,
    };

    // Designer parameters of the "Camera" definition, by index.
    using Def = CameraDef;
    // Camera-stick commands: zoom in/out and orbit left/right.
    enum : int {
        kCmdZoomNegative = 1031,
        kCmdZoomPositive = 1032,
        kCmdOrbitNegative = 1033,
        kCmdOrbitPositive = 1034,
    };

    explicit GameCamera(Object* object);
    ~GameCamera() override;
    int Initialize(const ObjInitParams* params) override;
    int Run() override;
    int Load(DataResource* resource) override;
    int Save(DataResource* resource) override;

    static bool Is(const Object* object);
    static GameCamera* Get(const Object* object);
    // "+fixedcamera" on the console command line: the camera starts in the fixed mode and stays
    // where the level put it, so that a scripted stick steers the hero in world directions.
    static bool s_bStartFixed;

    // Modes.
    void SetCameraMode(ECameraMode mode) override;
    void RestorePrevCamMode() override;
    int SetNewCameraMode(ECameraMode mode);
    ECameraMode GetCameraMode() const { return m_eCameraMode; }
    int ModeStackCount() const { return m_daModeStack.Count(); }
    ECameraMode ModeStackEntry(int i) const { return static_cast<ECameraMode>(m_daModeStack[i]); }

    // A conversation's camera work: the fixed mode, in which the camera stays where it is put or
    // swings toward a goal frame.
    void EnterConversationMode() override { SetCameraMode(eCameraFixed); }
    void LeaveConversationMode() override { RestorePrevCamMode(); }
    Object* GetConversationTrack() override { return GetTrackObject(); }
    void SetConversationTrack(Object* object) override { SetTrackObject(object); }
    void SetConversationSwing(bool on, float speed, const Frame& goal) override;

    // Accessors.
    Object* GetTrackObject() { return m_olTrack.GetObject(); }
    void SetTrackObject(Object* object) { m_olTrack.SetObject(object); }
    Object* GetTargetObject() { return m_olTarget.GetObject(); }
    void SetTargetObject(Object* object) override { m_olTarget.SetObject(object); }
    CutCam* GetCutCam();
    void SetCutCam(Object* object) { m_olCutCam.SetObject(object); }
    void SetCameraTargetFrame(const SimpleFrame& frame) { m_frTarget = frame; }
    void SetInterpolationSpeed(float speed) { m_rInterpolationSpeed = speed; }
    void ResetCameraPosition() { m_fResetPosition = 1; }
    void EnableCameraFreeMove(bool on) { SetFlag(kFreeMove, on); }
    bool IsCameraFreeMoveEnabled() const { return (m_dwFlags & kFreeMove) != 0; }
    void EnableAutoFreeMoveBehindTarget(bool on) override {
        SetFlag(kAutoBehindTarget, on);
        m_iAutoTurnDir = 0;
    }
    bool IsAutoFreeMoveBehindTargetEnabled() const { return (m_dwFlags & kAutoBehindTarget) != 0; }
    void EnableFixedPitch(bool on) { SetFlag(kFixedPitch, on); }
    void EnableFixedCameraInterpolation(bool on) { SetFlag(kFixedInterpolation, on); }
    void EnableCombatCamera(bool on) {
        SetFlag(kCombatCamera, on);
        if (!on) m_rCombatCamDist = -1.0f;
    }
    bool IsCombatCameraEnabled() const { return (m_dwFlags & kCombatCamera) != 0; }
    void EnableFindPlayer(bool on) { SetFlag(kFindPlayer, on); }
    bool IsFindPlayerEnabled() const { return (m_dwFlags & kFindPlayer) != 0; }
    void SetFreelookedIntoWall(bool on) { SetFlag(kFreelookedIntoWall, on); }
    bool DidFreelookIntoWall() const { return (m_dwFlags & kFreelookedIntoWall) != 0; }
    void EnableCameraShake(float x, float y) {
        m_rShakeX = x;
        m_rShakeY = y;
    }
    void DisableCameraShake() { m_rShakeX = m_rShakeY = 0.0f; }
    float GetMaxCameraShakeX() const { return m_rShakeX; }
    float GetMaxCameraShakeY() const { return m_rShakeY; }
    bool IsCameraShakeEnabled() const;
    LensFilterHandler* GetLensFilterHandler() { return &m_LensFilters; }
    void NullCamera() {}

    // Target-zone helpers.
    bool IsLeftZone(ETargetZone z) const {
        return z == eZoneLeft || z == eZoneTopLeft || z == eZoneBottomLeft;
    }
    bool IsRightZone(ETargetZone z) const {
        return z == eZoneTopRight || z == eZoneRight || z == eZoneBottomRight;
    }
    bool IsTopZone(ETargetZone z) const { return z == eZoneTopLeft || z == eZoneTop || z == eZoneTopRight; }
    bool IsBottomZone(ETargetZone z) const {
        return z == eZoneBottomRight || z == eZoneBottom || z == eZoneBottomLeft;
    }
    int SetTargetZoneTop(ETargetZone* z) const;
    int SetTargetZoneBottom(ETargetZone* z) const;
    int SetTargetZoneLeft(ETargetZone* z) const;
    int SetTargetZoneRight(ETargetZone* z) const;

    // The follow-tracking mode.
    void FollowTracking();
    bool GetCombatCamera(VECTOR3D& lookAt, float& trackDist);
    bool HandleCameraFreeMove(const VECTOR3D& centre, VECTOR3D& camPos, const SimpleFrame& trackFrame);
    // The follow-fixed, aimed, first-person and fixed-position modes.
    void FollowFixed();
    void FollowAimed();
    ETargetZone GetTargetBorderZone(Object* target, float* pScale, float* unused);
    void FirstPerson();
    void FixedCamera();
    // The orientation maths of the two: the first-person turn by the aim stick (rate in radians
    // per unit of the stick's fourth power, limit the pitch limit in radians), and the fixed
    // camera's rotation looking from `frame` at `to` (false, leaving `out`, when `to` is on it).
    static void FirstPersonTurn(Frame& frame, float x, float y, float rate, float limit);
    static bool FixedLookAt(const Frame& frame, const VECTOR3D& to, Frame* out);
    // Puts the hero where the flying camera is; 1 when it did.
    int HandlePlayerDropCheat();

    // Keeping the wanted position clear of the landscape and of objects.
    int AvoidLandscape(VECTOR3D& pos, const VECTOR3D& lookAt);
    int AvoidObjects(VECTOR3D& pos, const VECTOR3D& lookAt, bool ignoreCharacters, unsigned int losFlags);
    int CharacterAvoision(Object* object, VECTOR3D& pos, const VECTOR3D& lookAt);
    int DetermineCollisionResponse(VECTOR3D& pos, const VECTOR3D& lookAt, const VECTOR3D& target);

    int HandleMessageLockActor(Param_Message* message);
    int HandleMessageReleaseActor(Param_Message* message);

    // State a test or the developer displays read.
    unsigned int GetFlags() const { return m_dwFlags; }
    bool IsResetPending() const { return m_fResetPosition != 0; }
    float GetTrackDist() const { return m_rTrackDist; }
    float GetTrackHeight() const { return m_rTrackHeight; }
    void SetTrackDist(float d) { m_rTrackDist = d; }
    float GetCombatCamDist() const { return m_rCombatCamDist; }
    int GetTrailIndex() const { return m_iTrailIndex; }
    int TrailCount() const { return m_daTrail.Count(); }
    const VECTOR3D& TrailPoint(int i) const { return m_daTrail[i]; }
    const VECTOR3D& GetFindPlayerVelocity() const { return m_vFindPlayerVelocity; }
    float GetSpringYaw() const { return m_rSpringYaw; }
    float GetSpringPitch() const { return m_rSpringPitch; }
    float GetPendingPitch() const { return m_rPendingPitch; }
    void SetPendingPitch(float r) { m_rPendingPitch = r; }
    float GetAimedTurnRate() const { return m_rAimedTurnRate; }
    int GetCollisionFrames() const { return m_iCollisionFrames; }
    const Frame& GetCameraTargetFrame() const { return m_frTarget; }
    FlyCam& GetFlyCam() { return m_FlyCam; }

    static const MessageMap s_msgmap[];

private:
    void SetFlag(unsigned int bit, bool on) {
        if (on)
            m_dwFlags |= bit;
        else
            m_dwFlags &= ~bit;
    }
    // Base point, tracked height and look-at offset of the track object.
    VECTOR3D TrackBase(Object* track) const;
    void QueryTrackHeight(Object* track, const VECTOR3D& base, float* height, float* lookAtOffset);
    VECTOR3D ShakeOffset() const;
    void FadeTrackObject(Object* track, const VECTOR3D& lookAt);
    void Cushion(VECTOR3D& pos, int layer, bool objects, unsigned int flags, const VECTOR3D& eye, float fade);
    void TurnViewToward(Frame& frame, const VECTOR3D& lookAt);
    void HeroScreenBox(float* box) const;
    int HeroPointsSeen() const;
    void ChooseTrailPoint(const VECTOR3D& wanted);

    InputDeviceUser m_InputUser;
    int m_fResetPosition = 0;
    bool m_fFirstRun = false;
    ECameraMode m_eCameraMode = eCameraFollowTracking;
    DynamicArray<int, 0> m_daModeStack;
    unsigned int m_dwFlags = 0;
    int m_iAutoTurnDir = 0;
    int m_iMaxTrailPoints = 24;
    int m_iTrailIndex = -1;
    int m_iCollisionFrames = 0;
    float m_rSpringPitch = 0.0f;
    float m_rSpringYaw = 0.0f;
    float m_rPendingPitch = 0.0f;
    float m_rPitchTimer = 0.0f;
    float m_rAimedTurnRate = 0.0f;
    float m_rInterpolationSpeed = 0.0f;
    float m_rFixedPitchY = 0.0f;
    float m_rTrackHeight = 0.0f;
    float m_rTrackDist = 0.0f;
    float m_rShakeY = 0.0f;
    float m_rShakeX = 0.0f;
    float m_rCombatCamDist = -1.0f;
    VECTOR3D m_vFindPlayerEnd;
    ObjectLink m_olTrack;
    ObjectLink m_olTarget;
    ObjectLink m_olCutCam;
    LensFilterHandler m_LensFilters;
    Frame m_frTarget;
    FlyCam m_FlyCam;
    DynamicArray<VECTOR3D, 16> m_daTrail;
    // The find-player chase's velocity and the last combat look-at point; one camera per level, so
    // they live here rather than in statics.
    VECTOR3D m_vFindPlayerVelocity;
    VECTOR3D m_vLastCombatLookAt;

    static float s_fSideProbeSign;
    // The aimed camera's previous pitch correction.
    static float s_fPrevAimedPitch;

public:
    // The developer switch "Pull Camera Back Far"; -1 until first registered.
    static int m_idFarCam;
};
