// Runs the built game executable with arguments and collects its exit status and output.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace testsupport {

struct RunResult {
    int status;
    std::string out;
};

inline RunResult RunTalvo(const std::string& arguments) {
    std::string command = std::string(TALVO_BINARY_DIR) + "/talvo " + arguments + " 2>&1";
    RunResult r{-1, {}};
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, p)) r.out.append(buffer, n);
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace testsupport
