#pragma once

#include <juce_core/juce_core.h>

#include <lilv/lilv.h>
#include <lv2/urid/urid.h>

#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace deduvave
{

/** The process's one lilv world: every LV2 bundle of the LV2 path (`LV2_PATH`, else the usual
    folders) is read once, at first use, and a bundle of another folder once when a scan names
    that folder (reading one twice makes lilv warn and redo its work). It also owns the URID map
    that every instance and state shares, so a URID means the same everywhere.

    lilv is not thread-safe: whoever touches the world holds lock() (scans run on worker
    threads while instances are made on the message thread). Never the audio thread. */
class Lv2World
{
public:
    /** The world, made and loaded on first use; it lives as long as the process, since plug-in
        libraries it loaded may still run code at exit. */
    static Lv2World& get();

    std::recursive_mutex& lock() noexcept       { return mutex; }
    LilvWorld* raw() const noexcept             { return world; }

    /** Holds the lock while the caller uses the world. */
    using Lock = std::lock_guard<std::recursive_mutex>;

    /** The plug-in of that URI among the bundles read so far, or null. Takes the lock. */
    const LilvPlugin* findPlugin (const juce::String& uri);

    /** Reads the bundles of these folders that are not read yet (each folder holding a
        manifest, or a link to one) and returns the URIs of the plug-ins of those bundles. */
    juce::StringArray loadFolders (const juce::FileSearchPath& folders);

    /** The folders the world was loaded from: `LV2_PATH` when set, else the usual ones. */
    static juce::FileSearchPath getLv2Path();

    /** A node for a URI, made once and kept (the world owns it). Takes the lock. */
    const LilvNode* uri (const char* uriText);

    /** The process's URID map and unmap features, valid for the process's life. Thread-safe;
        mapping a new URI allocates, which plug-ins do while they are made, not while they run. */
    LV2_URID_Map* getMap() noexcept             { return &mapFeature; }
    LV2_URID_Unmap* getUnmap() noexcept         { return &unmapFeature; }
    LV2_URID map (const char* uriText);
    const char* unmap (LV2_URID id);

private:
    Lv2World();

    static LV2_URID mapCallback (LV2_URID_Map_Handle, const char*);
    static const char* unmapCallback (LV2_URID_Unmap_Handle, LV2_URID);

    std::recursive_mutex mutex;
    LilvWorld* world = nullptr;
    std::set<std::string> bundlesRead;
    std::unordered_map<std::string, LilvNode*> uriNodes;

    std::mutex uridLock;
    std::unordered_map<std::string, LV2_URID> urids;
    std::vector<std::unique_ptr<std::string>> uridTexts;   // index + 1 is the URID; never moves
    LV2_URID_Map mapFeature { this, mapCallback };
    LV2_URID_Unmap unmapFeature { this, unmapCallback };
};

} // namespace deduvave
