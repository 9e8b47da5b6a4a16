#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace deduvave
{

/** Why the plug-in scan blacklisted each file, for the plug-in manager's red rows: kept in
    the user settings ("pluginScanVerdicts") beside the blacklist itself, so that the reason
    outlives the scan. Message thread. */
class ScanVerdicts
{
public:
    struct Verdict
    {
        juce::String file;     // the file or identifier, as the blacklist holds it
        juce::String kind;     // "crashed (SIGSEGV)", "hung", "refused at load"
        juce::String detail;   // where or why: the stage it died in, the loader's message

        juce::String describe() const
        {
            return detail.isEmpty() ? kind : kind + (detail.startsWith ("while ") ? " " : ": ") + detail;
        }
    };

    /** The settings may be null: then nothing outlives this object. */
    explicit ScanVerdicts (juce::PropertiesFile* settings);

    static constexpr const char* settingsKey = "pluginScanVerdicts";

    /** Records the verdicts (replacing older ones of the same files) and forgets those of
        files no longer blacklisted. */
    void record (const juce::Array<Verdict>& verdicts, const juce::StringArray& blacklisted);

    /** The verdict of a file; an empty one when none is known. */
    Verdict find (const juce::String& file) const;

    /** Why the scan blacklisted a file, as the settings hold it now ("" when unknown): read
        afresh at each call, so that the verdicts of a scan that just ended are heard. */
    static juce::String reasonFor (juce::PropertiesFile* settings, const juce::String& file)
    {
        return ScanVerdicts (settings).find (file).describe();
    }

private:
    void store();

    juce::PropertiesFile* settings;
    juce::Array<Verdict> known;
};

} // namespace deduvave
