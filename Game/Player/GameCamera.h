// GameCamera: the level's camera object. Until the camera work lands it only makes its engine
// object the object manager's camera, which a level must have to start; it follows nothing.
#pragma once

#include "Engine/World/QFLObject.h"

class GameCamera : public QFLObject {
public:
    explicit GameCamera(Object* object) : QFLObject(object) {}
    ~GameCamera() override;
    int Initialize(const ObjInitParams* params) override;
    // Kept as the level makes it.
    int RestoreMethod() const override { return kRestoreAsLevel; }
};
