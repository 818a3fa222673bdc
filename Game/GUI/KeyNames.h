// The keys of the texts a player reads: "[start]", "[cross]", "[lstick-up]" and the other targets
// of the keyboard layout (docs/input.md) stand for the key that plays them now, so that a player
// who moved a button to another key reads that key.
#pragma once

#include <cstddef>
#include <string>

// The key that plays a target now, empty when none does; the host's keyboard answers (the game's
// start installs it). Without one, the default layout's keys are named.
using KeyNameSource = std::string (*)(const std::string& target);
void SetKeyNameSource(KeyNameSource source);

// Copies `text` into `out` (at most size - 1 characters and a terminating zero) with each bracketed
// target replaced by its key's name; a bracketed word that is no target, or that no key plays,
// stays as written.
void ExpandKeyNames(const char* text, char* out, size_t size);
