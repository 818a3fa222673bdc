// Attract: a timed spell effect on one NPC, made with the NPC as its parent. While it holds, the NPC
// fights on the hero's side, and the hero and the hero's allies move to the attract's team; when the
// last attract in force ends everyone goes back. It runs each frame until its time is up.
#pragma once

#include "Engine/World/QFLObject.h"
#include "Game/Character/BasicEffect.h"
#include "Game/GeneratedFiles/Definitions.h"

class Player;

class Attract : public QFLObject, public BasicEffect {
public:
    using Def = AttractDef;

    explicit Attract(Object* object) : QFLObject(object) {}
    ~Attract() override = default;
    int Initialize(const ObjInitParams* params) override;
    int Run() override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;
    int RestoreMethod() const override { return kRestoreAsLevelMinimal; }

    int ChangeTeams();
    int RevertTeams();
    void Destroy();

private:
    Player* ThePlayer();
    // Tells an NPC that its side changed, so that it chooses its target again.
    void TellTeamChanged(Object* npc);
};
