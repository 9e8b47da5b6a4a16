/*
 * Holds two constant tables, one of images and one of sounds, and turns them once into a single
 * list of assets sorted by name. getInstance() builds that list on the first successful request
 * and publishes its pointer; the lookups then walk it, by image usage or by uuid. Images point to
 * bytes compiled into the program, sounds to paths below the folder that getAssetsFolder() works
 * out. Only loadImage() goes on to decode anything.
 */
#include "look/AssetsStore.h"
#include "DeduvaveAssets.h"

#include <atomic>
#include <mutex>

namespace deduvave
{

namespace
{
    // find() matches the uuid, while the name is what getNames() offers and what sets the order.
    // Renaming a row therefore only moves and relabels it, but changing its uuid leaves texts that
    // hold the old one without a match.
    struct ImageRow
    {
        const char* uuid;
        const char* name;
        AssetsStore::ImageFormat format;
        AssetsStore::ImageUsage usage;
        const char* resource;   // the embedded file's resource name
    };

    // Listed as the artwork folder holds them; the store sorts by name.
    const ImageRow imageRows[] {
        { "BE141D4D-2347-4C47-90F1-2A7B3924FEF9", "Metal (black) 1", AssetsStore::Bitmap, AssetsStore::Background, "metal_black_1_jpg" },
        { "BF60A46F-5214-4B82-B83B-B2A9555F87D7", "Metal (black) 2", AssetsStore::Bitmap, AssetsStore::Background, "metal_black_2_jpg" },
        { "830360F1-6FB0-438E-848D-CCB9E2A2088C", "Metal (black) 3", AssetsStore::Bitmap, AssetsStore::Background, "metal_black_3_jpg" },
        { "C1386EE5-49C6-47B6-8465-258E356932F0", "Metal (rusty) 1", AssetsStore::Bitmap, AssetsStore::Background, "metal_rusty_1_jpg" },
        { "0F38893D-4A19-4036-AB63-B326BCF778F4", "Metal (rusty) 2", AssetsStore::Bitmap, AssetsStore::Background, "metal_rusty_2_jpg" },
        { "67B21A27-F6D4-4E3F-ABF4-76CD19DC22A6", "Metal (rusty) 3", AssetsStore::Bitmap, AssetsStore::Background, "metal_rusty_3_jpg" },
        { "E8D76F5F-1B02-4DA6-8E35-7CC06E5878A4", "Metal (rusty) 4", AssetsStore::Bitmap, AssetsStore::Background, "metal_rusty_4_jpg" },
        { "4E86CB3D-D691-42C4-8C75-23DBA670BC08", "Metal (rusty) 5", AssetsStore::Bitmap, AssetsStore::Background, "metal_rusty_5_jpg" },
        { "6399B75E-434C-4DA6-B8D6-77C5E585BCD2", "Metal (rusty) 6", AssetsStore::Bitmap, AssetsStore::Background, "metal_rusty_6_jpg" },
        { "BD095462-6CCB-49DC-8B36-1E9AC854558F", "Metal (rusty) 7", AssetsStore::Bitmap, AssetsStore::Background, "metal_rusty_7_jpg" },
        { "36A30B51-CC89-40D3-98F0-1311B96488BF", "Metal (rusty) 8", AssetsStore::Bitmap, AssetsStore::Background, "metal_rusty_8_jpg" },
        { "E99C4A20-C3CE-4F30-A74B-53A7C4167B37", "Metal 1", AssetsStore::Bitmap, AssetsStore::Background, "metal_1_png" },
        { "D338EBF5-332F-4FAD-89EC-A60D376AD492", "Metal 2", AssetsStore::Bitmap, AssetsStore::Background, "metal_2_png" },
        { "4C9C5719-FAF2-4E3A-BBB9-7A98689D3E92", "Metal 3", AssetsStore::Bitmap, AssetsStore::Background, "metal_3_jpg" },
        { "5E95C44E-EE27-4F14-8986-D4E6D1DBFB9B", "Std black", AssetsStore::FrameStrip, AssetsStore::KnobFace, "knob_black_png" },
        { "270D1BFC-3910-4534-B73D-9CF34BC5A580", "Std blue", AssetsStore::FrameStrip, AssetsStore::KnobFace, "knob_blue_png" },
        { "CD1722B3-47D2-4C5C-AEAD-B7F8834685C5", "Std green", AssetsStore::FrameStrip, AssetsStore::KnobFace, "knob_green_png" },
        { "5E159F26-FB37-458D-8337-766F3FFB2CD4", "Std lavender", AssetsStore::FrameStrip, AssetsStore::KnobFace, "knob_lavender_png" },
        { "9EAA687D-C875-4564-B234-620EFCBB0B74", "Std orange", AssetsStore::FrameStrip, AssetsStore::KnobFace, "knob_orange_png" },
        { "E259B635-AC51-4316-891F-FEC101DB1B11", "Std pink", AssetsStore::FrameStrip, AssetsStore::KnobFace, "knob_pink_png" },
        { "592B11A8-CD67-409F-A7A7-C9F34DE20374", "Std red", AssetsStore::FrameStrip, AssetsStore::KnobFace, "knob_red_png" },
        { "5092114A-E99D-479F-953C-9602CA668E9D", "Std switch 1", AssetsStore::FrameStrip, AssetsStore::SwitchFace, "switch_1_png" },
        { "76ABAF51-E0EA-41D8-9520-AC2062CAC061", "Std switch 2", AssetsStore::FrameStrip, AssetsStore::SwitchFace, "switch_2_png" },
        { "5BB9ABD3-3019-4811-98D8-5AA512D444DA", "Std switch 3", AssetsStore::FrameStrip, AssetsStore::SwitchFace, "switch_3_png" },
        { "919AFD5B-D2F4-4920-AC43-49D298024D24", "Std vector 1", AssetsStore::Svg, AssetsStore::Background, "vector_1_svg" },
        { "DA050D3D-C07F-4D6D-9885-3149879E3D8D", "Std vector 2", AssetsStore::Svg, AssetsStore::Background, "vector_2_svg" },
        { "63EC7930-A168-4220-ADAD-696345D9D6FA", "Std vector 3", AssetsStore::Svg, AssetsStore::Background, "vector_3_svg" },
        { "8815F17B-F6D0-45C7-BDCF-B9E1D8A0109D", "Std vector 4", AssetsStore::Svg, AssetsStore::Background, "vector_4_svg" },
        { "7A1695C4-81A7-4810-9BFC-F213AE1095F7", "Std white", AssetsStore::FrameStrip, AssetsStore::KnobFace, "knob_white_png" },
        { "EC4FE00C-97E8-4152-A6F4-EBFB1BD159FC", "Vintage VU", AssetsStore::FrameStrip, AssetsStore::MeterFace, "vintage_vu_png" },
    };

    // The file is a bare name, resolved against the "Audio" assets folder when the store is built.
    struct SoundRow
    {
        const char* uuid;
        const char* name;
        const char* file;
    };

    const SoundRow soundRows[] {
        { "D19D5212-145F-4101-A2D6-BB77E3091929", "Click 1", "Click1.wav" },
        { "50091AB7-E314-47C6-8FD8-D5853CC9B2FD", "Click 2", "Click2.wav" },
        { "ED269E15-1B30-4A8C-8F51-AD40284FB660", "Click 3", "Click3.wav" },
        { "1547DA58-5F46-4532-9F51-6EC7263127B3", "Click 4", "Click4.wav" },
        { "1CB838C9-A28E-4E23-9F81-E7D31EED837B", "Click 5", "Click5.wav" },
        { "778F17D7-7435-44B3-BF37-933759E43806", "Click 6", "Click6.wav" },
    };

    // Comparator in the form OwnedArray::sort() expects. By code point "Metal (black) 1" comes
    // before "Metal 1", because "(" is lower than the digits.
    struct ByCodePoint
    {
        static int compareElements (const AssetsStore::Asset* a, const AssetsStore::Asset* b) noexcept
        {
            return a->name.compare (b->name);   // character by character, by code point, case-sensitive
        }
    };

    std::mutex storeLock;
    // Set once, after the store is complete: a non-null pointer means the list can be read without
    // storeLock.
    std::atomic<AssetsStore*> published { nullptr };
}

AssetsStore::AssetsStore()
{
    for (const auto& row : imageRows)
    {
        int size = 0;
        const auto* data = DeduvaveAssets::getNamedResource (row.resource, size);
        // When no data comes back for a resource name, the asset still joins the catalogue with
        // its uuid and name, but with size 0, and loadImage() gives an invalid image for it.
        assets.add (new ImageAsset (juce::Uuid (row.uuid), row.name, row.format, data, data != nullptr ? size : 0, row.usage));
    }

    // Only paths are put together here; whether a sound file exists is not checked.
    const auto audioFolder = getAssetsFolder ("Audio");
    for (const auto& row : soundRows)
        assets.add (new AudioAsset (juce::Uuid (row.uuid), row.name, audioFolder.getChildFile (row.file)));

    ByCodePoint order;
    // Passing true keeps assets of equal name in the order they were added.
    assets.sort (order, true);
}

AssetsStore* AssetsStore::getInstance()
{
    // The acquire pairs with the release store below: a thread that sees the pointer also sees the
    // finished list behind it.
    if (auto* store = published.load (std::memory_order_acquire))
        return store;

    // A recursive lock would let a request from inside the building re-enter; this one is not
    // recursive, so such a request sees the mark instead of blocking on itself.
    static thread_local bool buildingHere = false;
    // This test has to stay ahead of the lock, which the building thread already holds. The mark
    // is per thread, so other threads wait at the lock instead of getting null.
    if (buildingHere)
        return nullptr;

    const std::lock_guard<std::mutex> lock (storeLock);
    // Several threads can pass the first check together. Those that waited for the lock find the
    // store here and must not build a second one.
    if (auto* store = published.load (std::memory_order_acquire))
        return store;

    buildingHere = true;
    auto* store = new AssetsStore();   // lives as long as the program
    buildingHere = false;
    published.store (store, std::memory_order_release);
    return store;
}

// getNames() walks the same list with the same test, so index i means the same asset in both
// results; a change to one filter has to be made in the other. AnyUsage is a mark on an asset, not
// a wildcard in the request: asking for it returns only assets that carry it.
juce::Array<juce::var> AssetsStore::getUuids (ImageUsage usage) const
{
    juce::Array<juce::var> uuids;
    for (auto* asset : assets)
        if (auto* image = dynamic_cast<const ImageAsset*> (asset); image != nullptr && (image->usage == usage || image->usage == AnyUsage))
            uuids.add (uuidText (image->uuid));
    return uuids;
}

juce::StringArray AssetsStore::getNames (ImageUsage usage) const
{
    juce::StringArray names;
    for (auto* asset : assets)
        if (auto* image = dynamic_cast<const ImageAsset*> (asset); image != nullptr && (image->usage == usage || image->usage == AnyUsage))
            names.add (image->name);
    return names;
}

const AssetsStore::Asset* AssetsStore::find (const juce::String& text) const
{
    const juce::Uuid wanted (text);
    // Text without a single hex digit reads as the null uuid and is turned away before the search.
    if (wanted.isNull())
        return nullptr;

    for (auto* asset : assets)
        if (asset->uuid == wanted)
            return asset;
    return nullptr;
}

bool AssetsStore::sameUuid (const juce::String& a, const juce::String& b)
{
    const auto digitsOf = [] (const juce::String& text) { return text.retainCharacters ("0123456789abcdefABCDEF").toLowerCase(); };
    const auto digits = digitsOf (a);
    // Testing the length of one side is enough, since equality then gives the other side 32 digits
    // too. A text of 8 digits compared with itself is false.
    return digits.length() == 32 && digits == digitsOf (b);
}

const AssetsStore::ImageAsset* AssetsStore::findImage (const juce::String& text) const
{
    // The cast turns both a failed search and a match with a sound into null.
    auto* image = dynamic_cast<const ImageAsset*> (find (text));
    return image != nullptr && image->getEmbedded() != nullptr ? image : nullptr;
}

juce::Image AssetsStore::loadImage (const ImageAsset& asset)
{
    const auto* bytes = asset.getEmbedded();
    // An asset whose resource gave no data still has its Embedded object, holding null and 0, so
    // testing the storage pointer alone would not be enough.
    if (bytes == nullptr || bytes->data == nullptr || bytes->size <= 0)
        return {};
    // The returned image can share its pixels with the cached one, so a caller that wants to draw
    // into it needs its own copy first.
    return juce::ImageCache::getFromMemory (bytes->data, bytes->size);
}

juce::File AssetsStore::getAssetsFolder (const juce::String& subFolder)
{
    const auto exeFolder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    auto resources = exeFolder.getSiblingFile ("Resources");
    // For an executable in App/bin the first choice is App/Resources, and App/bin/Resources is
    // taken only when the first is not a directory and the second is. With neither present the
    // result is still the App/Resources path, so callers can receive a folder that does not exist.
    if (! resources.isDirectory() && exeFolder.getChildFile ("Resources").isDirectory())
        resources = exeFolder.getChildFile ("Resources");
    return resources.getChildFile ("Assets").getChildFile (subFolder);
}

} // namespace deduvave
