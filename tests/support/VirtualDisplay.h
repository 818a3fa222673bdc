#pragma once

// A virtual X server for the tests that open a window: started on first use and kept for the life
// of the test's process. Empty when Xvfb is not installed or did not start.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testsupport {

inline std::string FindXvfb() {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        std::filesystem::path p = std::filesystem::path(dir) / "Xvfb";
        if (std::filesystem::exists(p)) return p.string();
    }
    return {};
}

class VirtualDisplay {
public:
    // The display's number ("" when there is none), for DISPLAY=:N.
    static const std::string& Number() {
        static VirtualDisplay* server = new VirtualDisplay;
        return server->m_number;
    }

private:
    VirtualDisplay() {
        const std::string xvfb = FindXvfb();
        if (xvfb.empty()) return;
        // The server picks a display no other server holds and writes its number to a pipe; a
        // number chosen here could name a server another run left behind, which then goes away
        // mid-test. It must not reset when a window closes: a resetting server refuses the next.
        int fds[2];
        if (pipe(fds) != 0) return;
        const std::string fd = std::to_string(fds[1]);
        const char* args[] = {xvfb.c_str(), "-displayfd", fd.c_str(), "-screen",  "0",
                              "800x600x24", "-nolisten",  "tcp",      "-noreset", nullptr};
        // The fork's answer goes to this thread's stack first: the object may lie in memory the
        // child shares (the console's heap is a shared mapping), where the child's 0 would
        // overwrite the parent's number.
        const pid_t pid = fork();
        if (pid == 0) {
            // The server ends with the test process however that ends: left running it would hold
            // the test's output open, and CTest would wait on it until its time-out.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(fds[0]);
            execv(xvfb.c_str(), const_cast<char**>(args));
            _exit(127);
        }
        close(fds[1]);
        m_pid = pid;
        if (m_pid < 0) {
            close(fds[0]);
            return;
        }
        // The number comes once the server is ready for clients.
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') m_number += c;
        close(fds[0]);
        s_pid = m_pid;
        std::atexit([] {
            if (s_pid <= 0) return;
            kill(s_pid, SIGTERM);
            waitpid(s_pid, nullptr, 0);
        });
    }

    static inline pid_t s_pid = -1;
    pid_t m_pid = -1;
    std::string m_number;
};

}  // namespace testsupport
