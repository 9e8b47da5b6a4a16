/*
 * Collects plug-in URIs by reading manifests as a flat row of terms, without a full Turtle parser.
 * pluginUris finds the bundles and hands each manifest's text, with its bundle's URL, to
 * pluginUrisInManifest. That gathers prefixes as it goes, so a prefix must be declared before its
 * use, and takes the term before each "a" as the subject. expand brings short and full spellings
 * to one form for comparison.
 */
#include "app/Lv2BundleFolders.h"

namespace deduvave::Lv2BundleFolders
{

namespace
{
    // A manifest only needs its subjects: "<uri> a lv2:Plugin" or "prefix:name a lv2:Plugin",
    // the type written with the prefix of the LV2 core or in full.
    juce::String expand (const juce::String& term, const juce::StringPairArray& prefixes, const juce::String& bundleUri)
    {
        if (term.startsWithChar ('<') && term.endsWithChar ('>'))
        {
            const auto iri = term.substring (1, term.length() - 1);
            return iri.containsChar (':') ? iri : bundleUri + iri;
        }

        // An undeclared prefix gives an empty string, which matches no type and is dropped as a
        // subject.
        const auto colon = term.indexOfChar (':');
        if (colon < 0 || ! prefixes.containsKey (term.substring (0, colon)))
            return {};

        return prefixes[term.substring (0, colon)] + term.substring (colon + 1);
    }
}

juce::StringArray pluginUrisInManifest (const juce::String& turtle, const juce::String& bundleUri)
{
    juce::StringPairArray prefixes (false);
    juce::StringArray uris;

    // Comments go; the rest is read term by term.
    juce::StringArray lines;
    lines.addLines (turtle);
    juce::StringArray terms;
    for (auto line : lines)
    {
        if (! line.contains ("<") || line.indexOfChar ('#') < line.indexOfChar ('<'))
            line = line.upToFirstOccurrenceOf ("#", false, false);
        // Spaces make ";" and "," terms of their own: "a lv2:Plugin, x:Y ;" becomes "a",
        // "lv2:Plugin", ",", "x:Y", ";".
        terms.addTokens (line.replace (";", " ; ").replace (",", " , "), " \t", "\"");
    }
    terms.removeEmptyStrings();

    const juce::String lv2Core ("http://lv2plug.in/ns/lv2core#");

    for (int i = 0; i < terms.size(); ++i)
    {
        if (terms[i] == "@prefix" && i + 2 < terms.size())
        {
            // "lv2:" is stored as "lv2", the form expand looks up, and the address loses its angle
            // brackets.
            prefixes.set (terms[i + 1].trimCharactersAtEnd (":"), terms[i + 2].trimCharactersAtStart ("<").trimCharactersAtEnd (">."));
            i += 2;
            continue;
        }

        if ((terms[i] != "a" && terms[i] != "rdf:type") || i == 0)
            continue;

        // The types after "a", separated by commas: is one of them lv2:Plugin?
        bool isPlugin = false;
        // Steps over the commas from type to type. Past the end, terms[j + 1] is an empty string,
        // which ends the loop.
        for (int j = i + 1; j < terms.size(); j += 2)
        {
            isPlugin = isPlugin || expand (terms[j].trimCharactersAtEnd (".;,"), prefixes, bundleUri) == lv2Core + "Plugin";
            if (terms[j + 1] != ",")
                break;
        }

        const auto subject = expand (terms[i - 1], prefixes, bundleUri);
        if (isPlugin && subject.isNotEmpty())
            uris.addIfNotAlreadyThere (subject);
    }

    return uris;
}

juce::StringArray pluginUris (const juce::FileSearchPath& folders)
{
    juce::StringArray uris;

    for (int i = 0; i < folders.getNumPaths(); ++i)
    {
        juce::Array<juce::File> bundles;
        // A given folder can be a bundle itself, which the search below it would not return.
        if (folders[i].hasFileExtension ("lv2"))
            bundles.add (folders[i]);
        bundles.addArray (folders[i].findChildFiles (juce::File::findDirectories, true, "*.lv2"));

        for (const auto& bundle : bundles)
        {
            const auto manifest = bundle.getChildFile ("manifest.ttl");
            // Manifests of 4 MiB or more are skipped unread. The closing "/" lets a relative name
            // join directly to the bundle's URL, and merging keeps a URI once when folders
            // overlap.
            if (manifest.existsAsFile() && manifest.getSize() < 4 * 1024 * 1024)
                uris.mergeArray (pluginUrisInManifest (manifest.loadFileAsString(),
                                                       juce::URL (bundle).toString (false) + "/"));
        }
    }

    return uris;
}

} // namespace deduvave::Lv2BundleFolders
