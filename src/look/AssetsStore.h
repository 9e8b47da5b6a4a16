#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace deduvave
{

/** How the frames of a strip image lie: stacked top to bottom, or side by side. */
enum Orientation
{
    Vertical = 0,
    Horizontal = 1
};

/** The one catalogue of the built-in assets: the images that the panel blocks offer as faces and
    backgrounds (embedded in the program) and the click sounds (files in the assets folder).

    Every asset is named by a fixed uuid; a block keeps only that uuid's text (32 lower-case hex
    digits) in its properties. The list is sorted by name, by code point, and never changes after
    the store is built. Built on first request, under a lock with a second check, and never
    deleted; read without locks afterwards. Decodes nothing: users decode an image's bytes (through
    the image cache) or open a sound's file themselves. */
class AssetsStore
{
public:
    enum ImageFormat { Bitmap = 0, Svg = 1, FrameStrip = 2 };
    enum ImageUsage { KnobFace = 0, MeterFace = 1, SwitchFace = 2, Background = 3, AnyUsage = 4 };

    class Asset
    {
    public:
        class AssetStorage
        {
        public:
            virtual ~AssetStorage() = default;
        };

        /** Bytes in the program's read-only data (not owned). */
        class Embedded : public AssetStorage
        {
        public:
            Embedded (const void* d, int s) : data (d), size (s) {}
            const void* data;
            int size;
        };

        class FileResource : public AssetStorage
        {
        public:
            explicit FileResource (juce::File f) : file (std::move (f)) {}
            juce::File file;
        };

        Asset (const juce::Uuid& u, const juce::String& n, int t, std::unique_ptr<AssetStorage> s)
            : name (n), type (t), uuid (u), storage (std::move (s)) {}
        virtual ~Asset() = default;

        juce::String name;
        int type;   // 0 image, 1 audio
        juce::Uuid uuid;
        std::unique_ptr<AssetStorage> storage;
    };

    class ImageAsset : public Asset
    {
    public:
        ImageAsset (const juce::Uuid& u, const juce::String& n, ImageFormat f, const void* data, int size, ImageUsage use)
            : Asset (u, n, 0, std::make_unique<Embedded> (data, size)), format (f), usage (use) {}

        const Embedded* getEmbedded() const noexcept { return dynamic_cast<const Embedded*> (storage.get()); }

        ImageFormat format;
        ImageUsage usage;
        int frames = 128;
        Orientation orientation = Vertical;
    };

    class AudioAsset : public Asset
    {
    public:
        AudioAsset (const juce::Uuid& u, const juce::String& n, const juce::File& file)
            : Asset (u, n, 1, std::make_unique<FileResource> (file)) {}

        const FileResource* getFile() const noexcept { return dynamic_cast<const FileResource*> (storage.get()); }
    };

    /** The one store, built on the first request; null when asked from inside its own building. */
    static AssetsStore* getInstance();

    int size() const noexcept                         { return assets.size(); }
    const Asset* operator[] (int index) const noexcept { return assets[index]; }
    const juce::OwnedArray<Asset>& getAssets() const noexcept { return assets; }

    /** The uuid texts of the image assets of that usage or AnyUsage, in store order. */
    juce::Array<juce::var> getUuids (ImageUsage usage) const;

    /** Their names, in the same order: the choices that go with getUuids(). */
    juce::StringArray getNames (ImageUsage usage) const;

    /** The first asset whose uuid the text reads as (hex digits in pairs, any case, other
        characters skipped); null for the null uuid or when none has it. */
    const Asset* find (const juce::String& uuidText) const;

    /** find(), kept only when it is an image asset with embedded bytes. */
    const ImageAsset* findImage (const juce::String& uuidText) const;

    /** An embedded image decoded through the shared image cache (keyed by its bytes); an invalid
        image when the asset has no bytes or they do not decode. */
    static juce::Image loadImage (const ImageAsset& asset);

    /** Whether two texts name the same uuid as find() reads them (hex digits in pairs, any case,
        other characters skipped), both with all 32 digits: "{592B11A8-CD67-...}" is the uuid
        held as "592b11a8cd67...", while a text of fewer digits names none. */
    static bool sameUuid (const juce::String& a, const juce::String& b);

    /** The uuid as properties hold it: 32 lower-case hex digits. */
    static juce::String uuidText (const juce::Uuid& uuid) { return uuid.toString(); }

    /** "Resources/Assets/<sub-folder>" beside the executable's folder (inside it for programs run
        from the build folder, where no sibling exists). Checks nothing else. */
    static juce::File getAssetsFolder (const juce::String& subFolder);

private:
    AssetsStore();

    juce::OwnedArray<Asset> assets;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AssetsStore)
};

} // namespace deduvave
