#pragma once

#include <csignal>
#include <sys/resource.h>

namespace keywell::test {

// While it lives, this process can write no file past `bytes` (RLIMIT_FSIZE): writes beyond fail
// with EFBIG as on a full disk, without root and without touching the machine's disks. SIGXFSZ,
// which would end the process, is ignored meanwhile (tests only).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        _signal = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &_before);
        rlimit limit = _before;
        limit.rlim_cur = bytes;
        _active = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &_before);
        std::signal(SIGXFSZ, _signal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool active() const { return _active; }

private:
    rlimit _before{};
    void (*_signal)(int) = SIG_DFL;
    bool _active = false;
};

} // namespace keywell::test
