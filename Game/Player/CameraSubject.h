// The two faces between the game camera and the hero it follows. CameraSubject: what the camera
// reads of the hero and tells it; the player's game object derives from it, any other followed
// object is faded through its engine object instead. SubjectCamera: what the hero asks of the
// camera (first person while it looks around, and back), so that the player's files do not
// include the camera's, which lie above them.
#pragma once

class Object;

enum ECameraMode : int {
    eCameraFollowTracking = 0,
    eCameraFollowFixed = 1,
    eCameraFirstPerson = 2,
    eCameraFollowAimed = 3,
    eCameraFly = 4,
    eCameraFixed = 5,
    eCameraNull = 6,
    eCameraFollowTracking2 = 7,
};

class CameraSubject {
public:
    virtual ~CameraSubject() = default;

    // The hero's transparency; the camera lowers it when it comes close and the hero puts it back
    // to 1.0 after drawing.
    virtual float GetCameraAlpha() const = 0;
    virtual void SetCameraAlpha(float alpha) = 0;
    // The hero's current combat target, null when none.
    virtual Object* GetCameraCombatTarget() = 0;
    // Whether that target counts as a hostile within the given range (level units).
    virtual bool IsCameraTargetHostile(Object* target, float range) = 0;

    // The subject behind an engine object's game object, null when it is none.
    static CameraSubject* Get(const Object* object);
};

class SubjectCamera {
public:
    virtual ~SubjectCamera() = default;

    virtual void SetCameraMode(ECameraMode mode) = 0;
    // Back to the mode before the last SetCameraMode.
    virtual void RestorePrevCamMode() = 0;
    // The object the camera keeps in view beside its subject (the hero's locked target).
    virtual void SetTargetObject(Object* object) = 0;
    // While the hero climbs or hangs, the camera swings behind it by itself.
    virtual void EnableAutoFreeMoveBehindTarget(bool on) = 0;

    // The camera behind an engine object's game object, null when it is none.
    static SubjectCamera* Get(const Object* object);
};
