/*
 * Keeps one lilv world and one URID table for the process. The constructor loads the LV2 path and
 * notes each bundle folder in bundlesRead, which loadFolders() consults and extends so that a
 * later scan reads only new ones. World access is serialised by a recursive mutex, while the URID
 * table has its own lock and so does not wait for a scan.
 */
#include "app/lv2/Lv2World.h"

#include <cstdlib>

namespace deduvave
{

namespace
{
    struct FreeText { void operator() (char* p) const noexcept { lilv_free (p); } };

    /** The folder of a bundle URI, with a trailing slash removed. */
    std::string folderOf (const LilvNode* bundleUri)
    {
        if (bundleUri == nullptr)
            return {};

        std::unique_ptr<char, FreeText> path { lilv_file_uri_parse (lilv_node_as_uri (bundleUri), nullptr) };
        if (path == nullptr)
            return {};

        std::string folder (path.get());
        // lilv's bundle URIs end in a slash and juce's paths do not; `/usr/lib/lv2/x.lv2/` becomes
        // `/usr/lib/lv2/x.lv2`, so both compare equal. A lone `/` is kept.
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        return folder;
    }
}

Lv2World& Lv2World::get()
{
    // Never destroyed: plug-in libraries the world loaded may run code until the process ends.
    static Lv2World* const instance = new Lv2World();
    return *instance;
}

Lv2World::Lv2World()
{
    const Lock l (mutex);
    world = lilv_world_new();
    lilv_world_load_all (world);

    // lilv_world_load_all read every bundle of these folders, not only those with plug-ins.
    const auto path = getLv2Path();
    for (int i = 0; i < path.getNumPaths(); ++i)
        for (const auto& entry : juce::RangedDirectoryIterator (path[i], false, "*", juce::File::findDirectories))
            bundlesRead.insert (entry.getFile().getFullPathName().toStdString());

    // Adds the folders as lilv names them, which can differ from the listed path where a link is
    // involved.
    const auto* plugins = lilv_world_get_all_plugins (world);
    LILV_FOREACH (plugins, i, plugins)
        bundlesRead.insert (folderOf (lilv_plugin_get_bundle_uri (lilv_plugins_get (plugins, i))));
}

juce::FileSearchPath Lv2World::getLv2Path()
{
    // LV2_PATH separates folders by colons, FileSearchPath by semicolons: `/a:/b` becomes `/a;/b`.
    // An empty variable counts as unset.
    if (const auto* path = std::getenv ("LV2_PATH"); path != nullptr && *path != 0)
        return juce::FileSearchPath (juce::String::fromUTF8 (path).replaceCharacter (':', ';'));

    return juce::FileSearchPath ("~/.lv2;/usr/lib/lv2;/usr/local/lib/lv2");
}

const LilvNode* Lv2World::uri (const char* uriText)
{
    const Lock l (mutex);
    auto& node = uriNodes[uriText];
    // A new entry starts out null. If lilv refuses the text it stays null, and the next call tries
    // again.
    if (node == nullptr)
        node = lilv_new_uri (world, uriText);
    return node;
}

const LilvPlugin* Lv2World::findPlugin (const juce::String& uriText)
{
    if (uriText.isEmpty())
        return nullptr;

    const Lock l (mutex);
    auto* node = lilv_new_uri (world, uriText.toRawUTF8());
    if (node == nullptr)
        return nullptr;

    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), node);
    // The node served only for the lookup; the plug-in returned belongs to the world and must not
    // be freed.
    lilv_node_free (node);
    return plugin;
}

juce::StringArray Lv2World::loadFolders (const juce::FileSearchPath& folders)
{
    const Lock l (mutex);
    std::set<std::string> chosen;   // the bundles in the folders, as lilv names them (links followed)

    for (int i = 0; i < folders.getNumPaths(); ++i)
    {
        for (const auto& entry : juce::RangedDirectoryIterator (folders[i], false, "*", juce::File::findDirectories))
        {
            const auto bundle = entry.getFile().getLinkedTarget();
            const auto folder = bundle.getFullPathName().toStdString();

            if (! bundle.getChildFile ("manifest.ttl").existsAsFile())
                continue;

            // Noted before the test for bundles already read, so that their plug-ins are still
            // among the results.
            chosen.insert (folder);

            if (bundlesRead.count (folder) != 0)
                continue;

            bundlesRead.insert (folder);
            // lilv expects a bundle's URI to end in a slash, as it resolves the manifest's name
            // against it.
            const auto uriText = juce::URL (bundle).toString (false) + "/";
            if (auto* node = lilv_new_uri (world, uriText.toRawUTF8()))
            {
                lilv_world_load_bundle (world, node);
                lilv_node_free (node);
            }
        }
    }

    juce::StringArray found;
    const auto* plugins = lilv_world_get_all_plugins (world);

    // Goes through all plug-ins of the world, since one bundle may hold several or none.
    LILV_FOREACH (plugins, i, plugins)
    {
        const auto* plugin = lilv_plugins_get (plugins, i);

        if (chosen.count (folderOf (lilv_plugin_get_bundle_uri (plugin))) != 0)
            found.add (juce::String::fromUTF8 (lilv_node_as_uri (lilv_plugin_get_uri (plugin))));
    }

    return found;
}

LV2_URID Lv2World::map (const char* uriText)
{
    if (uriText == nullptr)
        return 0;

    const std::lock_guard<std::mutex> l (uridLock);
    const auto found = urids.find (uriText);
    if (found != urids.end())
        return found->second;

    uridTexts.push_back (std::make_unique<std::string> (uriText));
    // Taken after the push, so the first URI gets 1 and 0 remains free to mean no URID. Each text
    // has its own allocation, so pointers from unmap() stay valid when the vector grows.
    const auto id = (LV2_URID) uridTexts.size();
    urids.emplace (*uridTexts.back(), id);
    return id;
}

const char* Lv2World::unmap (LV2_URID id)
{
    const std::lock_guard<std::mutex> l (uridLock);
    return id > 0 && id <= uridTexts.size() ? uridTexts[id - 1]->c_str() : nullptr;
}

LV2_URID Lv2World::mapCallback (LV2_URID_Map_Handle handle, const char* uriText)
{
    return static_cast<Lv2World*> (handle)->map (uriText);
}

const char* Lv2World::unmapCallback (LV2_URID_Unmap_Handle handle, LV2_URID id)
{
    return static_cast<Lv2World*> (handle)->unmap (id);
}

} // namespace deduvave
