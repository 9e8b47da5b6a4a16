/*
 * Checks that a QuietJackMessages object swaps the JACK library's error and info callbacks for as
 * long as it lives and puts the old ones back afterwards. JackCallbacks finds the two callback
 * variables by symbol name, and the test reads them before, during and after nested scopes. Where
 * the library cannot be loaded both pointers are null and the test is skipped.
 */
#include "devices/QuietJackMessages.h"
#include "support/Installed.h"

#include <gtest/gtest.h>
#include <dlfcn.h>

namespace deduvave::test
{
namespace
{

using JackCallback = void (*) (const char*);

/** The JACK library's own error and info callbacks, read where the library keeps them. */
struct JackCallbacks
{
    JackCallbacks() : library (dlopen ("libjack.so.0", RTLD_LAZY)) {}
    ~JackCallbacks() { if (library != nullptr) dlclose (library); }

    // Gives the address of the library's own variable, so reading through the result shows what is
    // installed now and writing through it installs another callback.
    JackCallback* variable (const char* name) const
    {
        return library != nullptr ? reinterpret_cast<JackCallback*> (dlsym (library, name)) : nullptr;
    }

    void* library;
};

void someoneElses (const char*) {}

TEST (QuietJackMessages, SilencesTheLibraryWhileItLivesAndPutsBackWhatItFound)
{
    JackCallbacks jack;
    auto* error = jack.variable ("jack_error_callback");
    auto* info = jack.variable ("jack_info_callback");
    DEDUVAVE_SKIP_UNLESS_INSTALLED (error != nullptr && info != nullptr, "the JACK library is not installed")

    const auto errorBefore = *error, infoBefore = *info;
    {
        QuietJackMessages outer;
        EXPECT_NE (*error, errorBefore);
        EXPECT_NE (*info, infoBefore);
        const auto quiet = *error;
        {
            QuietJackMessages inner;
            EXPECT_EQ (*error, quiet);
        }
        EXPECT_EQ (*error, quiet) << "the inner scope ended the outer one's silence";
    }
    EXPECT_EQ (*error, errorBefore);
    EXPECT_EQ (*info, infoBefore);

    // A callback installed meanwhile (JUCE's, when a JACK device opens) is left in place.
    {
        QuietJackMessages quiet;
        *error = someoneElses;
    }
    EXPECT_EQ (*error, someoneElses);
    // The two callbacks are put back independently: a foreign error callback does not stop info
    // from being restored.
    EXPECT_EQ (*info, infoBefore);
    *error = errorBefore;
}

} // namespace
} // namespace deduvave::test
