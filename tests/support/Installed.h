#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace deduvave::test
{

/** True where the run says the programs and plug-ins scripts/setup installs for the tests are
    there (scripts/test sets DEDUVAVE_REQUIRE_INSTALLED=1): JACK and its server, zam-plugins,
    lv2-examples, openbox, python3-mido. A test that finds one of them missing there has failed,
    not skipped, or a broken set-up would turn its tests green. */
inline bool installedIsRequired()
{
    const char* required = std::getenv ("DEDUVAVE_REQUIRE_INSTALLED");
    return required != nullptr && std::strcmp (required, "1") == 0;
}

} // namespace deduvave::test

/** Ends the calling test when `present` is false: a failure where the run requires what
    scripts/setup installs, else a skip. `what` says what is missing. */
#define DEDUVAVE_SKIP_UNLESS_INSTALLED(present, what)                                                     \
    if (! (present))                                                                                     \
    {                                                                                                    \
        if (::deduvave::test::installedIsRequired())                                                     \
            FAIL() << what << ", though DEDUVAVE_REQUIRE_INSTALLED=1 says scripts/setup installed it";   \
        else                                                                                             \
            GTEST_SKIP() << what;                                                                        \
    }
