// The assets store: its fixed list (names, uuids, kinds, order), the lists by usage, uuid
// lookups in every text form, the click sounds' folder, the embedded artwork as the table gives
// it (encoding, pixel size, frame layout), and one store for every thread.
#include "look/AssetsStore.h"

#include <gtest/gtest.h>
#include <thread>

namespace deduvave::test
{
namespace
{

// Reports a missing store with EXPECT_NE, as the ASSERT macros can only be used in functions
// returning void.
const AssetsStore& assetsStore()
{
    auto* s = AssetsStore::getInstance();
    EXPECT_NE (s, nullptr);
    return *s;
}

// Keeps the order of the uuids and leaves out any that the store does not find, so a failed lookup
// shows up as a shorter list in the comparisons.
juce::StringArray namesOf (const juce::Array<juce::var>& uuids)
{
    juce::StringArray names;
    for (auto& u : uuids)
        if (auto* asset = assetsStore().find (u.toString()))
            names.add (asset->name);
    return names;
}

TEST (AssetsStore, HoldsThirtySixAssetsSortedByCodePoint)
{
    // Stops here on a wrong size, because the positions below run up to 35.
    ASSERT_EQ (assetsStore().size(), 36);
    // Strictly ascending, so two assets with the same name would fail as well. By code point a
    // bracket sorts before a digit, which puts "Metal (rusty) 8" ahead of "Metal 1".
    for (int i = 1; i < assetsStore().size(); ++i)
        EXPECT_LT (assetsStore()[i - 1]->name.compare (assetsStore()[i]->name), 0) << assetsStore()[i]->name;

    // Samples at the ends of the groups; type 1 goes with sounds and type 0 with images.
    struct Case { int position; const char* name; int type; };
    const Case cases[] {
        { 0, "Click 1", 1 }, { 5, "Click 6", 1 }, { 6, "Metal (black) 1", 0 }, { 16, "Metal (rusty) 8", 0 },
        { 17, "Metal 1", 0 }, { 20, "Std black", 0 }, { 29, "Std switch 3", 0 }, { 34, "Std white", 0 }, { 35, "Vintage VU", 0 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (assetsStore()[c.position]->name, c.name);
        EXPECT_EQ (assetsStore()[c.position]->type, c.type);
    }
    for (auto* asset : assetsStore().getAssets())
    {
        // Goes by the class, not the type number: whatever is not an image is taken to be a sound
        // and must have a file. The 128 frames hold for all images, including backgrounds that are
        // a single picture.
        if (auto* image = dynamic_cast<const AssetsStore::ImageAsset*> (asset))
        {
            EXPECT_EQ (image->frames, 128) << image->name;
            EXPECT_EQ (image->orientation, Vertical) << image->name;
            EXPECT_NE (image->getEmbedded(), nullptr);
        }
        else
        {
            EXPECT_NE (dynamic_cast<const AssetsStore::AudioAsset*> (asset)->getFile(), nullptr);
        }
    }
}

TEST (AssetsStore, ListsImagesByUsageInStoreOrder)
{
    EXPECT_EQ (namesOf (assetsStore().getUuids (AssetsStore::KnobFace)),
               juce::StringArray ({ "Std black", "Std blue", "Std green", "Std lavender", "Std orange", "Std pink", "Std red", "Std white" }));
    EXPECT_EQ (namesOf (assetsStore().getUuids (AssetsStore::MeterFace)), juce::StringArray ({ "Vintage VU" }));
    EXPECT_EQ (namesOf (assetsStore().getUuids (AssetsStore::SwitchFace)), juce::StringArray ({ "Std switch 1", "Std switch 2", "Std switch 3" }));
    // Not a wildcard: asking for any usage gives an empty list.
    EXPECT_EQ (assetsStore().getUuids (AssetsStore::AnyUsage).size(), 0);

    juce::StringArray backgrounds;
    // The backgrounds lie in two runs, the metals at 6..19 and the vectors at 30..33. Between them
    // are seven knob faces and three switch faces, and "Std white" follows at 34, so an asset
    // added to the store shifts these positions.
    for (int i = 6; i <= 19; ++i)  backgrounds.add (assetsStore()[i]->name);
    for (int i = 30; i <= 33; ++i) backgrounds.add (assetsStore()[i]->name);
    EXPECT_EQ (namesOf (assetsStore().getUuids (AssetsStore::Background)), backgrounds);
    // Names and uuids must come in the same order, so that an index into one list fits the other.
    EXPECT_EQ (assetsStore().getNames (AssetsStore::Background), backgrounds);
}

TEST (AssetsStore, FindsAnAssetByItsUuidInAnyTextForm)
{
    // Index 1 is "Std blue", the second knob face in store order.
    const auto blue = assetsStore().getUuids (AssetsStore::KnobFace)[1].toString();
    EXPECT_EQ (blue, "270d1bfc39104534b73d9cf34bc5a580");
    // Plain digits, capitals with dashes, and braces all have to lead to the same asset.
    for (const auto* text : { "270d1bfc39104534b73d9cf34bc5a580", "270D1BFC-3910-4534-B73D-9CF34BC5A580", "{270d1bfc-3910-4534-b73d-9cf34bc5a580}" })
    {
        auto* found = assetsStore().find (text);
        ASSERT_NE (found, nullptr) << text;
        EXPECT_EQ (found->name, "Std blue");
        EXPECT_NE (assetsStore().findImage (text), nullptr);
    }

    // Well-formed uuids that are not in the list and texts that are no uuid end alike, in a null
    // result.
    for (const auto* nothing : { "00000000000000000000000000000000", "55ecce78-627b-11ec-90d6-0242ac120003", "", "not a uuid at all" })
        EXPECT_EQ (assetsStore().find (nothing), nullptr) << nothing;

    // A sound is found, but it is no image.
    EXPECT_NE (assetsStore().find ("D19D5212-145F-4101-A2D6-BB77E3091929"), nullptr);
    EXPECT_EQ (assetsStore().findImage ("D19D5212-145F-4101-A2D6-BB77E3091929"), nullptr);
}

TEST (AssetsStore, TwoTextsNameTheSameUuidWhenTheyReadAsIt)
{
    // Equal texts are not enough: both must read as a whole uuid. The last case compares a text of
    // 34 digits with itself and still expects false.
    struct Case { const char* a; const char* b; bool same; };
    const Case cases[] {
        { "270d1bfc39104534b73d9cf34bc5a580", "270D1BFC-3910-4534-B73D-9CF34BC5A580", true },
        { "{270d1bfc-3910-4534-b73d-9cf34bc5a580}", "270d1bfc39104534b73d9cf34bc5a580", true },
        { "00000000-0000-0000-0000-000000000000", "00000000000000000000000000000000", true },
        { "270d1bfc39104534b73d9cf34bc5a580", "270d1bfc39104534b73d9cf34bc5a581", false },
        { "270d1bfc", "270D1BFC", false },                                      // no whole uuid
        { "", "", false },
        { "not a uuid", "00000000000000000000000000000000", false },
        { "270d1bfc39104534b73d9cf34bc5a58000", "270d1bfc39104534b73d9cf34bc5a58000", false },   // too long
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (AssetsStore::sameUuid (c.a, c.b), c.same) << c.a << " / " << c.b;
        // Asked in both directions, since the answer must not depend on which text comes first.
        EXPECT_EQ (AssetsStore::sameUuid (c.b, c.a), c.same) << c.b << " / " << c.a;
    }
}

TEST (AssetsStore, TheClickSoundsLieInTheAudioFolderOfTheAssets)
{
    const auto folder = AssetsStore::getAssetsFolder ("Audio");
    EXPECT_EQ (folder.getFileName(), "Audio");
    EXPECT_EQ (folder.getParentDirectory().getFileName(), "Assets");
    EXPECT_EQ (folder.getParentDirectory().getParentDirectory().getFileName(), "Resources");
    const auto exeFolder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    const auto resources = folder.getParentDirectory().getParentDirectory();
    // Two layouts are accepted: Resources next to the folder that holds the program, as in a macOS
    // bundle, or inside that folder.
    EXPECT_TRUE (resources == exeFolder.getSiblingFile ("Resources") || resources == exeFolder.getChildFile ("Resources"));

    // Relies on the sort order, which puts the six clicks first. The file name has no space and
    // counts from 1: position 0, "Click 1", is Click1.wav.
    for (int i = 0; i < 6; ++i)
    {
        auto* sound = dynamic_cast<const AssetsStore::AudioAsset*> (assetsStore()[i]);
        ASSERT_NE (sound, nullptr);
        EXPECT_EQ (sound->getFile()->file, folder.getChildFile ("Click" + juce::String (i + 1) + ".wav"));
        EXPECT_TRUE (sound->getFile()->file.existsAsFile()) << "the build copies the sounds beside the program";
    }
}

TEST (AssetsStore, TheArtworkHasTheTablesEncodingSizeAndFrames)
{
    // For the vertical strips the height is 128 frames one above the other: 89 x 128 = 11392 for
    // the knobs and 128 x 128 = 16384 for the meter. For vectors the size is that of the view box.
    struct Case { const char* name; const char* encoding; int width, height; };
    const Case cases[] {
        { "Metal (black) 1", "jpeg", 345, 345 },   { "Metal (black) 2", "jpeg", 466, 200 },
        { "Metal (black) 3", "jpeg", 509, 339 },   { "Metal (rusty) 1", "jpeg", 626, 417 },
        { "Metal (rusty) 2", "jpeg", 640, 480 },   { "Metal (rusty) 3", "jpeg", 1024, 1024 },
        { "Metal (rusty) 4", "jpeg", 533, 800 },   { "Metal (rusty) 5", "jpeg", 900, 600 },
        { "Metal (rusty) 6", "jpeg", 3456, 2304 }, { "Metal (rusty) 7", "jpeg", 2592, 1944 },
        { "Metal (rusty) 8", "jpeg", 3456, 2304 }, { "Metal 1", "png", 512, 384 },
        { "Metal 2", "png", 512, 384 },            { "Metal 3", "jpeg", 1351, 689 },
        { "Std black", "png", 89, 11392 },         { "Std white", "png", 89, 11392 },
        { "Std switch 1", "png", 33, 82 },         { "Std switch 2", "png", 85, 80 },
        { "Std switch 3", "png", 66, 216 },        { "Vintage VU", "png", 128, 16384 },
        { "Std vector 1", "svg", 84, 48 },         { "Std vector 2", "svg", 200, 200 },
        { "Std vector 3", "svg", 42, 44 },         { "Std vector 4", "svg", 304, 304 },
    };
    // Adds up every image in the store, not just those in the table above.
    std::int64_t totalBytes = 0;
    for (auto* asset : assetsStore().getAssets())
        if (auto* image = dynamic_cast<const AssetsStore::ImageAsset*> (asset))
            totalBytes += image->getEmbedded()->size;
    EXPECT_LE (totalBytes, 17200000) << "no larger than the table's art";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Searched by name; a name the store lacks leaves this null, and the assertion below then
        // ends the whole test, not only this case.
        const AssetsStore::ImageAsset* image = nullptr;
        for (auto* asset : assetsStore().getAssets())
            if (asset->name == c.name)
                image = dynamic_cast<const AssetsStore::ImageAsset*> (asset);
        ASSERT_NE (image, nullptr);
        const auto* bytes = image->getEmbedded();
        ASSERT_TRUE (bytes != nullptr && bytes->data != nullptr && bytes->size > 0) << "embedded";
        // The false means that the stream reads the embedded bytes in place without copying them.
        juce::MemoryInputStream in (bytes->data, (size_t) bytes->size, false);
        const juce::String encoding (c.encoding);
        if (encoding == "svg")
        {
            EXPECT_EQ (image->format, AssetsStore::Svg);
            auto xml = juce::parseXML (in.readEntireStreamAsString());
            ASSERT_NE (xml, nullptr);
            // A view box lists x, y, width and height, so the size is in tokens 2 and 3. With
            // fewer tokens juce returns an empty string, which reads as 0 and fails the
            // comparison.
            const auto box = juce::StringArray::fromTokens (xml->getStringAttribute ("viewBox"), " ", "");
            EXPECT_EQ (box[2].getIntValue(), c.width);
            EXPECT_EQ (box[3].getIntValue(), c.height);
            EXPECT_NE (juce::Drawable::createFromImageData (bytes->data, (size_t) bytes->size), nullptr);
            // A vector has no pixels to decode, so the bitmap checks are skipped.
            continue;
        }
        // The format is recognised from the bytes themselves, not from a name or a field of the
        // asset.
        if (encoding == "png")
        {
            EXPECT_TRUE (juce::PNGImageFormat().canUnderstand (in));
        }
        else
            EXPECT_TRUE (juce::JPEGImageFormat().canUnderstand (in));
        // Decodes from the asset, so it does not matter how far the check above has read the
        // stream.
        const auto decoded = AssetsStore::loadImage (*image);
        EXPECT_EQ (decoded.getWidth(), c.width);
        EXPECT_EQ (decoded.getHeight(), c.height);
        // Limited to the strips whose names start with "Std"; the meter and the metals are not
        // asked for alpha.
        if (juce::String (c.name).startsWith ("Std") && image->format == AssetsStore::FrameStrip)
        {
            EXPECT_TRUE (decoded.hasAlphaChannel()) << "strips carry alpha";
        }
    }
}

TEST (AssetsStore, EveryThreadGetsTheSameOneStore)
{
    // Sized before the threads start, so each one writes its own slot and the vector does not
    // move. The index is captured by value because the loop goes on changing it.
    std::vector<const AssetsStore*> seen (4, nullptr);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back ([&seen, t] { seen[t] = AssetsStore::getInstance(); });
    // All slots are read only after every thread has been joined.
    for (auto& t : threads)
        t.join();
    for (auto* s : seen)
        EXPECT_EQ (s, &assetsStore());
}

} // namespace
} // namespace deduvave::test
