// Runs a shell command and collects its exit status and output, standard error included, with no
// test framework (the benchmarks run the game through it too). Tests use RunTalvo.h's RunShell,
// which also fails a test on a sanitizer's report in the output.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace testsupport {

struct RunResult {
    int status;  // the exit status, -1 when the command did not exit normally
    std::string out;
};

inline RunResult RunCommand(const std::string& command) {
    RunResult r{-1, {}};
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, p)) r.out.append(buffer, n);
    const int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace testsupport
