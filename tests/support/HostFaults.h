// Faults of the host file layer for tests: a file-size limit (as a full disk: a write that would
// make any file of the process larger fails with EFBIG instead of raising SIGXFSZ).
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace testsupport {

class HostFileSizeLimit {
public:
    explicit HostFileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~HostFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        signal(SIGXFSZ, m_oldHandler);
    }
    HostFileSizeLimit(const HostFileSizeLimit&) = delete;
    HostFileSizeLimit& operator=(const HostFileSizeLimit&) = delete;

private:
    rlimit m_old{};
    sighandler_t m_oldHandler;
};

}  // namespace testsupport
