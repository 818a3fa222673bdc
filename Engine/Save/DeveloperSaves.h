// Saving and loading for the developer until the load and save screens exist: a developer-menu
// entry each ("Save Game", "Load Newest Save"), and the console commands +savegame FRAME (save
// once the level has run that many frames) and +loadgame (load the newest save once the level
// runs). Requests are carried out between frames, never inside the object update.
#pragma once

class StringCommand;
class Texture;

// Where the developer's saves take their thumbnail from (the game's, as the save screen would hand
// it over); none gives saves without one.
using DeveloperSaveThumbnail = Texture* (*)();
void SetDeveloperSaveThumbnail(DeveloperSaveThumbnail source);
// How a failed save is shown on screen (the game's message box): false when it could not be shown,
// and the on-screen console says it instead.
using DeveloperSaveNotice = bool (*)(const char* text);
void SetDeveloperSaveNotice(DeveloperSaveNotice notice);

// Told "saved" or "loaded" right after each developer save or load that succeeded, before the
// next frame runs (the game's trace of its objects); none tells nothing.
using DeveloperSaveTrace = void (*)(const char* event);
void SetDeveloperSaveTrace(DeveloperSaveTrace trace);

// Registers the two menu entries (once the developer menu exists).
void RegisterDeveloperSaveEntries();
// True when the command was one of the two (in any case).
bool HandleDeveloperSaveCommand(const StringCommand* command);
// The end of a frame of the running game: the requests that are due.
void RunDeveloperSaveRequests(unsigned int frame);
// Forgets every request and the menu entries' indices (tests, a new start).
void ResetDeveloperSaves();
