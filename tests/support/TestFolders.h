// The folders a test binary's tests take for the user's own: the data folder (XDG_DATA_HOME:
// screenshots, memory cards), the configuration folder (XDG_CONFIG_HOME) and the memory-card root
// all point into one fresh temporary folder per process, emptied after each test, so that no test
// reads what a game run or another test left in the user's folders.
#pragma once

#include <filesystem>

namespace testsupport {

// Makes the process's folder (or takes the one a death test's parent made), points the
// environment and the card root at it and adds the step that empties it after each test.
void UseTestFolders();

// The process's folder; data/ and config/ lie inside.
const std::filesystem::path& TestHome();

}  // namespace testsupport
