#pragma once

#include "blocks/panel/PanelDisplay.h"
#include "blocks/panel/PanelEditor.h"

#include <memory>

namespace deduvave
{

/** The Display's panel editor: the background colour, the picture (a child drawable placed by
    the fill mode, or in "Tile" mode an image of tiles drawn once and copied on paint), and over
    them the label with the mask colour behind the text. Takes no keys and no focus. Images are
    made only with a size of at least 1 x 1. Message thread. */
class PanelDisplayEditor final : public PanelEditor
{
public:
    explicit PanelDisplayEditor (PanelDisplay& display);
    ~PanelDisplayEditor() override;

    const juce::Label& getLabel() const noexcept           { return label; }
    juce::Drawable* getImageDrawable() const noexcept      { return imageDrawable.get(); }
    const juce::Image& getTileImage() const noexcept       { return tileImage; }
    const juce::Image& getTiledImage() const noexcept      { return tiledImage; }
    juce::RectanglePlacement getPlacement() const noexcept { return placement; }

    void refreshLabel();

    void onPropertySet (const juce::String& name, const juce::var& value) override;
    void createPropertyEditors (PropertyListBuilder& builder, WithProperties* target) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    bool tiling();
    void choosePicture (const juce::String& uuidText);
    void regenerateTile();
    void regenerateTiles();
    float opacity();

    PanelDisplay& display;
    std::unique_ptr<juce::Drawable> imageDrawable, tileDrawable;
    juce::RectanglePlacement placement { juce::RectanglePlacement::centred };
    juce::Image tileImage, tiledImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelDisplayEditor)
};

} // namespace deduvave
