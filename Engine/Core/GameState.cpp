#include "Engine/Core/GameState.h"

GameState g_GameState;
GameState* g_pGameState = &g_GameState;
