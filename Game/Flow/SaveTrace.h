// "+tracesaves" on the console command line: right after each developer save and load, one line
// per object of the level with what its save record carries (template, level instance, frame,
// layer, links, health, and the hero's, characters', items' and camera's own state), so that a
// run that saves and a run that loads can be compared object by object.
#pragma once

// Prints the lines, each "world EVENT KEY restore N ..." with KEY the template ("db:unit") and
// "@instance" for an object the level placed; a last line names the player and the camera.
void TraceWorldState(const char* event);
