#include "Engine/Anim/AnimDataBase.h"

#include "ConsoleSdk/Kernel.h"
#include "Engine/Anim/Character.h"
#include "Engine/Data/DataUnitFactory.h"
#include "Engine/Debug/Debug.h"

DataUnitHeap<Animation, kAnimationsPerChunk>& g_AnimHeap() {
    static DataUnitHeap<Animation, kAnimationsPerChunk> heap;
    return heap;
}

namespace {

// Built before the cache, so that it outlives it.
struct AnimationHeapToucher {
    AnimationHeapToucher() { g_AnimHeap(); }
};

}  // namespace

AnimDataBase g_Animdb(AnimDataBase::kDefaultMemoryLimit);
AnimDataBase* g_pAnimdb = &g_Animdb;

AnimDataBase::AnimDataBase(unsigned int memoryLimit) : DataCache(memoryLimit, eDataTypeAnimation) {
    static AnimationHeapToucher touch;
    RegisterDataUnitClass(eDataTypeAnimation,
                          MakeDataUnitClass<Animation, kAnimationsPerChunk, &g_AnimHeap>());
    // Characters are models; the animation area supplies their class to the model loader.
    Character::Install();
}

AnimDataBase::~AnimDataBase() { FlushAll(true, 0); }

Animation* AnimDataBase::GetAnimFromId(DataUnitID id) {
    if (UnitNumberOf(id) == 0) return nullptr;
    DataUnitRetrievalInfo info{id, eDataTypeAnimation, 1, 0};
    return static_cast<Animation*>(GetByID(info));
}

Animation* AnimDataBase::GetLoaded(DataUnitID id, const char* what) {
    Animation* a = GetAnimFromId(id);
    if (!a) return nullptr;
    if (!a->IsInvalid() && a->IsPending()) {
        while (a->IsPending()) sdk::KernelYield();
        if (!a->IsInvalid())
            g_Debug.GetOutput()->Debug("WARNING! Stall on animation '%s' (%#08x) while getting %s!\n",
                                       a->GetName(), static_cast<unsigned int>(id), what);
        else
            g_Debug.GetOutput()->Error("INVALID animation ID %#08x requested while getting %s!\n",
                                       static_cast<unsigned int>(id), what);
    }
    if (!a->IsValid()) {
        a->Release(0);
        return nullptr;
    }
    return a;
}

float AnimDataBase::AnimLength(DataUnitID id) {
    Animation* a = GetLoaded(id, "LENGTH");
    if (!a) return 0.0f;
    const float length = a->GetLength();
    a->Release(0);
    return length;
}

VECTOR3D AnimDataBase::MaxTranslate(DataUnitID id) {
    Animation* a = GetLoaded(id, "MAX-TRANSLATE");
    if (!a) return VECTOR3D(0.0f, 0.0f, 0.0f);
    const VECTOR3D t = a->GetMaxTranslation();
    a->Release(0);
    return t;
}

VECTOR3D AnimDataBase::AnimRootNodeVelocity(DataUnitID id) {
    Animation* a = GetLoaded(id, "ROOT-NODE-VELOCITY");
    if (!a) return VECTOR3D(0.0f, 0.0f, 0.0f);
    const VECTOR3D v = a->GetMaxTranslation() * (1.0f / a->GetLength()) * a->GetSpeed();
    a->Release(0);
    return v;
}
