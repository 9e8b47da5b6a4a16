#pragma once

#include <csignal>
#include <sys/resource.h>

namespace deduvave::test
{

/** While it lives, files this process writes may grow to `bytes` and no further: a write
    beyond fails part-way, as on a full disk (root too is bound by it). The signal such a write
    raises is ignored meanwhile. Both are put back however the scope ends. */
class FileSizeLimit
{
public:
    explicit FileSizeLimit (rlim_t bytes) noexcept
    {
        if (getrlimit (RLIMIT_FSIZE, &before) != 0)
            return;

        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit small = before;
        small.rlim_cur = bytes;
        applied = setrlimit (RLIMIT_FSIZE, &small) == 0;
    }

    ~FileSizeLimit()
    {
        if (applied)
            setrlimit (RLIMIT_FSIZE, &before);
        if (previousHandler != SIG_ERR)
            std::signal (SIGXFSZ, previousHandler);
    }

    /** Whether the limit holds. */
    bool isApplied() const noexcept   { return applied; }

    FileSizeLimit (const FileSizeLimit&) = delete;
    FileSizeLimit& operator= (const FileSizeLimit&) = delete;

private:
    rlimit before {};
    void (*previousHandler) (int) = SIG_ERR;
    bool applied = false;
};

} // namespace deduvave::test
