// BehaviorInstance: the game object of a placed behaviour. It only carries the instance's
// parameter values for the behaviours and changers that read them, and is never drawn and never
// collides.
#pragma once

#include "Engine/World/QFLObject.h"

class BehaviorInstance : public QFLObject {
public:
    explicit BehaviorInstance(Object* object) : QFLObject(object) {}
    int Initialize(const ObjInitParams* params) override;
    int RestoreMethod() const override { return kRestoreAsLevel; }
};
