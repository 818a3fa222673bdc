// SpeechPlayer ("Speech Player"): an action object that makes one character (an NPC or the hero)
// say a list of sounds one after another outside any conversation, each after the previous one
// has finished. The list is never rewound: a new activation goes on from where it stands.
#pragma once

#include "Engine/World/ObjectLink.h"
#include "Game/Level/ActionObject.h"

class SpeechPlayer : public ActionObject {
public:
    using Def = SpeechPlayerDef;

    explicit SpeechPlayer(Object* object) : ActionObject(object) {}
    ~SpeechPlayer() override;
    int Run() override;
    void PerformAction(Object* target) override;

    int GetCurrentSound() const { return m_iCurrentSound; }
    Object* GetSpeaker() { return m_olSpeaker.GetObject(); }

private:
    void PlayCurrentSound();

    int m_iCurrentSound = 0;
    ObjectLink m_olSpeaker;
};
