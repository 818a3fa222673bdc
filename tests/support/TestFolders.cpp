#include "support/TestFolders.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include "ConsoleSdk/MemCard/MemCard.h"
#include "support/MachineReset.h"

namespace testsupport {
namespace {

namespace fs = std::filesystem;

// The variable a death test's child finds its parent's folder in.
constexpr const char* kInherited = "TALVO_TEST_HOME";

fs::path g_home;
bool g_owner = false;  // this process made the folder and removes it
std::string g_userHome;
bool g_hadUserHome = false;

// Tests may change or drop the variables; each test starts with them pointing here again.
void PointAtHome() {
    fs::create_directories(g_home / "data");
    fs::create_directories(g_home / "config");
    setenv("XDG_DATA_HOME", (g_home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (g_home / "config").c_str(), 1);
    if (g_hadUserHome)
        setenv("HOME", g_userHome.c_str(), 1);
    else
        unsetenv("HOME");
    sdk::SetMemCardRoot(sdk::DefaultMemCardRoot());
}

void EmptyHome() {
    // A death test's child shares its parent's folder and leaves it alone.
    if (!g_owner) return;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(g_home, ec)) fs::remove_all(e.path(), ec);
    PointAtHome();
}

void RemoveHome() {
    std::error_code ec;
    if (g_owner) fs::remove_all(g_home, ec);
}

}  // namespace

void UseTestFolders() {
    if (const char* home = std::getenv("HOME")) g_userHome = home, g_hadUserHome = true;
    const char* inherited = std::getenv(kInherited);
    if (inherited && *inherited == '/' && fs::is_directory(inherited)) {
        g_home = inherited;
    } else {
        std::string pattern = (fs::temp_directory_path() / "talvo-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("test folders");
            std::exit(2);
        }
        g_home = pattern;
        g_owner = true;
        setenv(kInherited, pattern.c_str(), 1);
        std::atexit(&RemoveHome);
    }
    PointAtHome();
    AddResetStep("test folders", &EmptyHome);
}

const fs::path& TestHome() { return g_home; }

}  // namespace testsupport
