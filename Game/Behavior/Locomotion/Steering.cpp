#include "Game/Behavior/Locomotion/Steering.h"

#include <cstdlib>

#include "Engine/Debug/Debug.h"
#include "Engine/World/Object.h"
#include "Game/Behavior/BehaviorManager.h"
#include "Game/Npc/Npc.h"
#include "Game/Core/DecisionRandom.h"

namespace steering {

int s_idSteerCheat = -1;
int s_idFlankingSteerCheat = -1;

Npc* OwnerNpc(const BehaviorManager* manager) { return manager ? Npc::Get(manager->GetOwner()) : nullptr; }

PackedColor Colour(unsigned int r, unsigned int g, unsigned int b, unsigned int a) {
    PackedColor c;
    c.Set(r, g, b, a);
    return c;
}

void RegisterSteerCheats() {
    if (!g_pDebug) return;
    if (s_idSteerCheat == -1) s_idSteerCheat = g_pDebug->RegisterCheatCode("Show Steer Accelerations");
    if (s_idFlankingSteerCheat == -1)
        s_idFlankingSteerCheat = g_pDebug->RegisterCheatCode("Show Flanking Steer Acceleration");
}

bool IsCheatOn(int id) { return id != -1 && g_pDebug && g_pDebug->GetDynamicCheatCode(id) != 0; }

void ShowAcceleration(Object* owner, const VECTOR3D& acceleration, PackedColor colour) {
    if (!owner || !IsCheatOn(s_idSteerCheat)) return;
    const VECTOR3D from = owner->GetWorldSpaceBSphere().center;
    DebugPointArray points;
    DebugColorArray colours;
    points.Add(from);
    points.Add(from + acceleration * 4.0f);
    colours.Add(colour);
    colours.Add(colour);
    g_pDebug->AddDebugPolyLine(points, colours, 300.0f);
}

float RandomFraction() {
    const float f =
        static_cast<float>(static_cast<double>(DecisionRand()) / (static_cast<double>(RAND_MAX) + 1.0));
    // The largest draws round up to 1 in single precision.
    return f < 1.0f ? f : 0.99999994f;
}

}  // namespace steering
