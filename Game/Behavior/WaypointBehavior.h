// WaypointBehavior: walks the NPC along a route of linked waypoints. At each one it may stand
// exactly on the waypoint, sends the waypoint's message, plays the animation placed for it and
// picks the next waypoint, at random where the route forks; a dead end finishes it. It can lead
// followers, stopping to beckon to those who fall behind, and fight on the way.
#pragma once

#include "Engine/World/ObjectLink.h"
#include "Game/Behavior/Behavior.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Shared/Dynarray.h"

class Npc;

class WaypointBehavior : public Behavior {
public:
    using Def = WaypointBehaviorDef;
    enum EFlag : unsigned int {
        kBeckonDone = 0x1,     // the Beckon child finished a gesture and none has started since
        kMoving = 0x2,         // a MoveTo child runs
        kLoadLeading = 0x4,    // the followers and radii are read at the next update
        kAddHostility = 0x8,   // the Hostility child is added at the next update
        kHasHostility = 0x10,  // a Hostility child exists
        kInterrupted = 0x20,   // a fight interrupted the route
    };
    enum EPlaceState : int { kNotPlaced = 0, kPlacing = 1, kPlaced = 2 };
    enum EHostility : int { kHostileAlways = 0, kHostileWhenDamaged = 1, kHostileNever = 2 };
    enum EReturn : int { kReturnLast = 0, kReturnClosest = 1, kReturnNextClosest = 2 };

    WaypointBehavior(int id, BodyResources resources, BehaviorManager* manager);
    void Start() override;
    int InternalMessage(int child, int message, const BehaviorRetVal* result) override;
    int ProcessMessage(Param_Message* message) override;
    void Update() override;
    const char* GetString() const override { return "Waypoint"; }
    void Pop() override;
    void Push() override;
    int Save(DataResource* r) override;
    int Load(Object* owner, DataResource* r) override;
    void End() override;

    void GotoWaypoint(Object* waypoint);
    Object* GetNextWaypoint(Object* from, const Object* previous) const;
    Object* FindClosestWaypoint();
    void LoadLeadingParameters();

    // The waypoints reachable from `start` in breadth-first order (start first), and the one of
    // them nearest `to`; the first of equals wins. Null without a start.
    static Object* ClosestOnRoute(Object* start, const VECTOR3D& to);

    Object* GetWaypoint() const { return m_olWaypoint.GetObject(); }
    Object* GetPrevWaypoint() const { return m_olPrevWaypoint.GetObject(); }
    int GetPlaceState() const { return m_iPlaceState; }
    float GetPlaceTime() const { return m_rPlaceTime; }
    unsigned int GetFlags() const { return m_dwFlags; }
    int NumFollowers() const { return m_daFollowers.Count(); }

private:
    Npc* Owner() const;
    void FreeFromWorld(Npc* npc, bool freed);
    // The route goes on from the current waypoint: the next one, or the end.
    void GoOn();
    void ResumeAfterFight();
    void Lead();
    void Place();

    mutable ObjectLink m_olWaypoint;
    mutable ObjectLink m_olPrevWaypoint;
    int m_iPlaceState = kNotPlaced;
    float m_rPlaceTime = -1.0f;
    DynamicArray<ObjectLink, 1> m_daFollowers;
    float m_rWaitRadius2 = 0.0f;
    float m_rLeadRadius2 = 0.0f;
    unsigned int m_dwFlags = 0;
};
