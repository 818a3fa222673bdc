#include "Game/Core/QFLGlobals.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Engine/Core/GameState.h"
#include "Engine/World/Object.h"
#include "Include/ThreadSafe.h"
#include "Game/GeneratedFiles/Definitions.h"

QFLGlobals g_QFLGlobals;

int NPCArray::Add(Object* object) {
    if (!object || object->GetObjectType() != kNpcType) return -1;
    if (m_iCount + 1 >= m_iCapacity) {
        int capacity = m_iCapacity == 0 ? 36 : m_iCapacity * 2;
        while (capacity <= m_iCount + 1) capacity *= 2;
        auto* links =
            static_cast<ObjectLink*>(ThreadSafeMalloc(sizeof(ObjectLink) * static_cast<unsigned>(capacity)));
        for (int i = 0; i < m_iCount; ++i) {
            new (links + i) ObjectLink(m_pLinks[i]);
            m_pLinks[i].~ObjectLink();
        }
        ThreadSafeFree(m_pLinks);
        m_pLinks = links;
        m_iCapacity = capacity;
    }
    new (m_pLinks + m_iCount) ObjectLink(object);
    return m_iCount++;
}

bool NPCArray::Remove(Object* object) {
    ObjectLink key(object);
    for (int i = 0; i < m_iCount; ++i) {
        if (ObjectLink::Compare(m_pLinks[i], key) != 0) continue;
        m_pLinks[i].ReleaseObject();
        for (int k = i; k + 1 < m_iCount; ++k) m_pLinks[k] = m_pLinks[k + 1];
        m_pLinks[--m_iCount].~ObjectLink();
        return true;
    }
    return false;
}

void NPCArray::Destroy() {
    for (int i = 0; i < m_iCount; ++i) m_pLinks[i].~ObjectLink();
    ThreadSafeFree(m_pLinks);
    m_pLinks = nullptr;
    m_iCapacity = m_iCount = 0;
}

void QFLGlobals::Destroy() {
    m_NPCList.Destroy();
    m_ClassCounter.Reset();
}

// The static and dynamic lights of a kind hold these parameters at the same indices.
static_assert(DynamicLightDef::Color == StaticLightDef::Color &&
              DynamicLightDef::DarkLight == StaticLightDef::DarkLight &&
              DynamicLightDef::Radius == StaticLightDef::Radius);
static_assert(DynamicSpotLightDef::Color == StaticSpotLightDef::Color &&
              DynamicSpotLightDef::DarkLight == StaticSpotLightDef::DarkLight &&
              DynamicSpotLightDef::StartRadius == StaticSpotLightDef::StartRadius &&
              DynamicSpotLightDef::EndRadius == StaticSpotLightDef::EndRadius &&
              DynamicSpotLightDef::Length == StaticSpotLightDef::Length);

void GetPointLightParamInfo(_lightparaminfo* info) {
    info->iColor = StaticLightDef::Color;
    info->iDarkLight = StaticLightDef::DarkLight;
    info->iRadius = StaticLightDef::Radius;
}

void GetSpotLightParamInfo(_lightparaminfo* info) {
    info->iColor = StaticSpotLightDef::Color;
    info->iDarkLight = StaticSpotLightDef::DarkLight;
    info->iStartRadius = StaticSpotLightDef::StartRadius;
    info->iEndRadius = StaticSpotLightDef::EndRadius;
    info->iLength = StaticSpotLightDef::Length;
}

bool IsObjectLight(unsigned int classId, _lightparaminfo* info) {
    int kind;
    switch (classId) {
        case StaticLightDef::kClassId:
            kind = 2;
            break;  // Static Light
        case DynamicLightDef::kClassId:
            kind = 3;
            break;  // Dynamic Light
        case StaticSpotLightDef::kClassId:
            kind = 4;
            break;  // Static Spot Light
        case DynamicSpotLightDef::kClassId:
            kind = 5;
            break;  // Dynamic Spot Light
        default:
            return false;
    }
    if (info) {
        info->iKind = kind;
        if (kind <= 3)
            GetPointLightParamInfo(info);
        else
            GetSpotLightParamInfo(info);
    }
    return true;
}

bool IsObjectPortal(unsigned int classId) { return classId == PortalDef::kClassId; }

bool IsObjectMoveNode(unsigned int classId) { return classId == MoveNodeObjectDef::kClassId; }

void ChangeFogDepth(float depth, float ratio, bool unlimited) {
    const ParamClass* params = g_GameState.GetLevelParams();
    if (!params || !params->GetBlock()) {
        g_GameState.SetViewDepth(depth, 6.0f);
        return;
    }
    const float limit = static_cast<float>(params->Int(LevelPropertiesDef::MaxFogDepth, 0));
    if (!unlimited && limit < depth) depth = limit;
    g_GameState.SetViewDepth(depth, depth * ratio);
}

// ---- Sine table -------------------------------------------------------------------------------------

float g_Trig[904];

namespace {

const bool s_bTrigFilled = [] {
    for (int i = 0; i < 900; ++i) g_Trig[i] = std::sin(static_cast<float>(i) * 0.008726646f);
    g_Trig[900] = 114.59157f;
    g_Trig[901] = 180.5f;
    g_Trig[902] = 0.5f;
    const int quarter = 180;
    std::memcpy(&g_Trig[903], &quarter, sizeof quarter);
    return true;
}();

// The table entry of an angle, within one period: a negative angle wraps like a positive one
// instead of indexing before the table.
int TrigIndex(float angle) {
    int i = static_cast<int>(angle * g_Trig[900] + g_Trig[902]) % 720;
    return i < 0 ? i + 720 : i;
}

}  // namespace

float TrigSin(float angle) { return g_Trig[TrigIndex(angle)]; }
float TrigCos(float angle) { return g_Trig[TrigIndex(angle) + 180]; }
