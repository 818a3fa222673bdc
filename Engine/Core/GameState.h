// GameState: the game's state. Only the console's language is here so far, which string units
// read when their text arrives; the game-state work completes the class.
#pragma once

#include "Shared/Language.h"

class GameState {
public:
    ELanguageID GetLanguage() const { return m_eLanguage; }
    void SetLanguage(ELanguageID language) { m_eLanguage = language; }

private:
    ELanguageID m_eLanguage = eLanguageEnglish;
};

extern GameState g_GameState;
extern GameState* g_pGameState;
