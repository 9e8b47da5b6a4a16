#pragma once

#include <juce_core/juce_core.h>

namespace deduvave
{

/** The LV2 plug-ins whose bundles lie in given folders, read from the bundles' manifests: LV2
    names plug-ins by URI, and a format may know bundles from elsewhere too, so a scan of
    chosen folders keeps only the URIs these folders declare. Any thread. */
namespace Lv2BundleFolders
{
    /** Every plug-in URI the manifests ("manifest.ttl") of the bundles ("*.lv2") in the
        folders, or below them, declare. */
    juce::StringArray pluginUris (const juce::FileSearchPath& folders);

    /** The plug-in URIs a manifest's text declares; relative ones resolved against the bundle. */
    juce::StringArray pluginUrisInManifest (const juce::String& turtle, const juce::String& bundleUri);
}

} // namespace deduvave
