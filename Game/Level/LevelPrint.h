// The developer text of a level-logic object: its template's name, its place in level units and
// what just happened, on the on-screen console. The texts change nothing.
#pragma once

#include "Engine/Debug/Debug.h"
#include "Engine/Debug/Output.h"
#include "Engine/World/Object.h"
#include "Engine/World/TemplateDataBase.h"

inline void PrintLevelObject(const Object* object, const char* text) {
    if (!object || !g_pDebug || !g_pDebug->GetOutput()) return;
    const char* name = g_Templatedb.ObjectName(object->GetTemplateIndex());
    const VECTOR3D& at = object->GetPosition();
    constexpr float kPerLevelUnit = 1.0f / 2048.0f;
    g_pDebug->GetOutput()->Print("%s (%.1f, %.1f, %.1f): %s", name ? name : "?", at.x * kPerLevelUnit,
                                 at.y * kPerLevelUnit, at.z * kPerLevelUnit, text);
}
