// CombatMusic: fight music. It counts the hostile characters near the player (all of them, or only
// those it is linked to), fades a piece from its list in when enough close in, and out again when
// the fight is over; the music category fades the level's music out and back in around it. One
// object at a time is the current one, and one activated while another plays takes over its piece.
#pragma once

#include <cstdint>

#include "Engine/World/ObjectLink.h"
#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"

struct MessageMap;

class CombatMusic : public QFLObject {
public:
    using Def = CombatMusicDef;

    // Who is an enemy of the player: by default the player's own hostility queries. Levels without
    // characters, and tests, may give their own.
    struct EnemyQueries {
        virtual ~EnemyQueries() = default;
        virtual bool IsNpcHostile(Object* player, Object* object, float distance);
        virtual int FindNumEnemiesWithin(Object* player, float distance);
    };
    static void SetEnemyQueries(EnemyQueries* queries);

    static ObjectLink s_olCurrentMusic;

    explicit CombatMusic(Object* object);
    ~CombatMusic() override = default;
    int Initialize(const ObjInitParams* params) override;
    int Run() override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;

    int HandleMessageActivate(Param_Message* message);

    // Hostile characters within `distance` level units (negative: any distance).
    int CountEnemies(float distance);

    bool IsPlaying() const { return m_bPlaying != 0; }
    int GetCurrentSound() const { return m_iMusicHandle; }

private:
    void StartPlaying();
    void StopPlaying();
    void Activate();

    static const MessageMap s_msgmap[];

    int32_t m_bPlaying = 0;
    int32_t m_iMusicHandle = -1;
};
