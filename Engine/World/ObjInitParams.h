// ObjInitParams: the creation record of an object: what kind of data follows, the parent the new
// object belongs to, the object that spawned it, and data of the parameter type's own.
#pragma once

#include "Engine/World/ObjectLink.h"

struct ObjInitParams {
    int iParamType = 0;
    ObjectLink parent;
    ObjectLink spawner;
    void* pTypeData = nullptr;

    void SetParamType(unsigned short type) { iParamType = type; }
    void SetParent(Object* object) { parent.SetObject(object); }
    void SetSpawner(Object* object) { spawner.SetObject(object); }
    void ReleaseParent() { parent.ReleaseObject(); }
    void ReleaseSpawner() { spawner.ReleaseObject(); }
};
