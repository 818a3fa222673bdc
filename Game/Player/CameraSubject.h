// CameraSubject: what the game camera reads of the hero it follows and tells it, kept apart so that
// the camera does not depend on the player's own files. The player's game object derives from it;
// any other followed object is faded through its engine object instead.
#pragma once

class Object;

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
