// Every program a test starts is one that set-up installs, and is there: on a fresh machine the
// test command must not fail (or pass by skipping) for a tool nobody installed.
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <unistd.h>

#include "support/BuildFolders.h"

namespace deduvave::test::test_programs_test
{

namespace
{
    /** Set-up's "program:package" list, by program. */
    std::map<std::string, std::string> setupPrograms()
    {
        const auto text = sourceFolder().getChildFile ("scripts/setup").loadFileAsString().toStdString();
        std::map<std::string, std::string> programs;
        const std::regex list (R"re(programs=\(([^)]*)\))re");
        std::smatch found;
        if (std::regex_search (text, found, list))
        {
            const std::regex entry (R"re(([A-Za-z0-9_.+-]+):([A-Za-z0-9_.+-]+))re");
            const auto body = found[1].str();
            for (std::sregex_iterator i (body.begin(), body.end(), entry), end; i != end; ++i)
                programs[(*i)[1].str()] = (*i)[2].str();
        }
        return programs;
    }

    /** The programs the test sources start, by the forms they start them in: an argument list,
        a shell command run for test files, a spawn, or a full path. */
    std::map<std::string, std::string> programsStartedByTests()
    {
        const std::regex forms[] = {
            std::regex (R"re(\.start \((?:juce::)?StringArray \{ *"([a-z_0-9-]+)")re"),
            std::regex (R"re(\brun \("([a-z_0-9-]+) -)re"),
            std::regex (R"re(&& ([a-z_0-9-]+) --)re"),
            std::regex (R"re(posix_spawnp \([^,]*, "([a-z_0-9-]+)")re"),
            std::regex (R"re(std::system \(\("([a-z_0-9-]+) )re"),
            std::regex (R"re("/usr/bin/([a-z_0-9-]+)")re"),
        };
        std::map<std::string, std::string> started;
        for (const auto& f : sourceFolder().getChildFile ("tests").findChildFiles (juce::File::findFiles, true, "*.cpp;*.h"))
        {
            const auto text = f.loadFileAsString().toStdString();
            for (const auto& form : forms)
                for (std::sregex_iterator i (text.begin(), text.end(), form), end; i != end; ++i)
                    started.emplace ((*i)[1].str(), f.getFileName().toStdString());
        }
        return started;
    }

    bool onPath (const std::string& program)
    {
        for (const auto& dir : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
            if (access (juce::File (dir).getChildFile (program).getFullPathName().toRawUTF8(), X_OK) == 0)
                return true;
        return false;
    }
}

TEST (TestPrograms, SetupInstallsEveryProgramATestStartsAndEachIsThere)
{
    const auto listed = setupPrograms();
    ASSERT_FALSE (listed.empty()) << "scripts/setup has no programs=( program:package ... ) list";

    const auto started = programsStartedByTests();
    // The scan must see the forms it knows, or it would pass on nothing.
    for (const auto* known : { "xprop", "sox", "lame", "jackd", "openbox", "python3" })
        EXPECT_TRUE (started.count (known)) << known << " is no longer found in the tests: the scan's forms are out of date";

    // env is coreutils, there on every machine.
    const std::set<std::string> base { "env", "sh", "bash" };
    for (const auto& [program, file] : started)
    {
        if (base.count (program))
            continue;
        EXPECT_TRUE (listed.count (program)) << file << " starts " << program << ", which scripts/setup does not list";
    }

    const auto setupText = sourceFolder().getChildFile ("scripts/setup").loadFileAsString();
    for (const auto& [program, package] : listed)
    {
        EXPECT_TRUE (onPath (program)) << program << " is not installed (package " << package << ")";
        // The package is one the script installs (a word of its package list).
        EXPECT_TRUE (setupText.fromFirstOccurrenceOf ("packages=(", false, false).upToFirstOccurrenceOf ("\n)", false, false)
                         .containsWholeWord (package))
            << "scripts/setup names " << program << "'s package " << package << " but does not install it";
    }
}

} // namespace deduvave::test::test_programs_test
