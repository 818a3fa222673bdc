// The developer's text commands: the developer menu's action entries reach the game as texts
// ("fly", "tele x y z", "drop", "heal", "kov", "mrclean", "bye"); nothing here is reachable by a
// player without the developer menu.
#pragma once

// The command's result: 0 when it acted (or had nothing to act on), 1 for a text that is none.
int HandleDeveloperCommand(const char* text);
// Does nothing: the library handles no command strings of its own.
int HandleCommandString(const char* text);
// The game camera into its fly mode, or back to the mode it had.
void HandleFlyCheatCode();
// "tele x y z" in level units: the camera flies there. Fewer than three numbers do nothing.
void HandleTeleport(const char* text);
// Health, mana and purity filled to the hero's maxima, purity's to the template's own.
void HandleHealthCheatCode();
void HandleInvincibilityCheatCode();
// Kills the NPCs within 16 level units of the hero.
void HandleMisterClean();
// Kills the hero, invulnerable or not.
void HandleSuicideSolution();
// Whether the typed text begins with the code stored as the front end's text `textId`, in any
// letter case.
bool IsCheatCode(const char* text, int textId);
