// The object's actor animated in the frame's steps, each timed into the object's profile.
#include "Engine/Anim/Actor.h"
#include "Engine/World/Object.h"
#include "Include/Timer.h"

int Object::Animate() {
    unsigned int start = GetHiResTime_PS();
    if (m_pActor) m_pActor->AnimateCharacter(false);
    if (IsCreated()) CalculateAnimationTime(start);
    return 0;
}

void Object::UpdateAnimationTimes() {
    unsigned int start = GetHiResTime_PS();
    if (m_pActor) {
        m_pActor->UpdateAnimationTimes();
        m_pActor->UpdateAbsoluteVelocity();
    }
    if (IsCreated()) CalculateAnimationTime(start);
}

void Object::AnimateAttachedObjects() {
    unsigned int start = GetHiResTime_PS();
    if (m_pActor) m_pActor->UpdateAttachedObjects();
    if (IsCreated()) CalculateAnimationTime(start);
}
