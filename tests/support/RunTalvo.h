// Runs a command (the built game executable, a content tool) and collects its exit status and
// output, standard error included.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace testsupport {

struct RunResult {
    int status;  // the exit status, -1 when the command did not exit normally
    std::string out;
};

inline RunResult RunShell(const std::string& command) {
    RunResult r{-1, {}};
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, p)) r.out.append(buffer, n);
    const int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

inline RunResult RunTalvo(const std::string& arguments) {
    return RunShell(std::string(TALVO_BINARY_DIR) + "/talvo " + arguments);
}

// The path of a built content tool.
inline std::string Tool(const char* name) { return std::string(TALVO_BINARY_DIR) + "/tools/" + name; }

}  // namespace testsupport
