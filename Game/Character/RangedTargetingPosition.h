// RangedTargetingPosition: an invisible place a designer marks for a non-player character with a
// ranged weapon to stand and shoot from. Each registers itself when it initialises; the NPCs'
// TargetingPositionManager picks the best free one within reach that sees the target, and marks
// positions occupied while used and bad (for 7 seconds) when shooting from them failed.
#pragma once

#include <cstdint>

#include "Engine/World/ObjectLink.h"
#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Shared/Dynarray.h"

class Object;

class RangedTargetingPosition : public QFLObject {
public:
    using Def = RangedTargetingPositionDef;
    static constexpr unsigned int kClassId = Def::kClassId;

    explicit RangedTargetingPosition(Object* object) : QFLObject(object) {}
    int Initialize(const ObjInitParams* params) override;
    int Run() override { return 0; }
    int Detect() override { return 0; }
    int ReceiveCollision(Param_Collide*) override { return 0; }
    int ReceiveMessage(Param_Message*) override { return 0; }
    int RestoreMethod() const override { return kRestoreAsLevel; }

    int GetNodeGraphEdge();
    bool IsOccupied() const { return m_bOccupied; }
    float GetBadTime() const { return m_fBadTime; }

private:
    friend class TargetingPositionManager;

    int32_t m_iEdge = -1;
    bool m_bOccupied = false;
    float m_fBadTime = 0.0f;
};

class TargetingPositionManager {
public:
    // How long a position marked bad stays out of the search.
    static constexpr float kBadSeconds = 7.0f;

    static void AddPosition(Object* position);
    Object* GetBestPosition(Object* shooter, Object* target, int aimNode, float weightSelf,
                            float weightTarget, float maxSelfDistance, float minRange, float maxRange);
    static bool CanSeeTarget(Object* shooter, Object* target, Object* position, int aimNode);
    static void SetOccupied(Object* position, bool occupied);
    static void MarkAsBad(Object* position);
    static void DebugShowAll();

    static int NumPositions() { return m_daPositions.Count(); }
    static void ClearPositions() { m_daPositions.Clear(); }

    static int s_idShowPositionsCheat;

private:
    static RangedTargetingPosition* Position(Object* object);

    static DynamicArray<ObjectLink, 0> m_daPositions;
};
