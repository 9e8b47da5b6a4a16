/*
 * Stacks property rows under a description text. setProperties takes over the rows, and updateSize
 * then places them and sets the component's own bounds. The text layout that paint draws is also
 * built in updateSize, so that has to run before the description can appear.
 */
#include "ui/workspace/PropertyGroupComponent.h"

namespace deduvave
{

PropertyGroupComponent::PropertyGroupComponent (const juce::String&, const juce::String& text)
{
    description.append (text, juce::Font (14.0f), juce::Colours::white);
    description.setLineSpacing (5.0f);
    description.setJustification (juce::Justification::centredLeft);
}

PropertyGroupComponent::~PropertyGroupComponent() = default;

void PropertyGroupComponent::setProperties (PropertyListBuilder& builder)
{
    rows.clear();

    for (auto* row : builder.releaseAll())
    {
        rows.add (row);
        addAndMakeVisible (row);

        if (auto* multi = dynamic_cast<juce::MultiChoicePropertyComponent*> (row))
        {
            // The inspector follows a row that opens or closes.
            multi->onHeightChange = [this]
            {
                // The rows are laid out again first, then the parent is told so that it can adapt
                // its own height.
                updateSize (getX(), getY(), getWidth());
                if (auto* parent = getParentComponent())
                    parent->parentSizeChanged();
            };
        }
    }
}

int PropertyGroupComponent::updateSize (int x, int y, int width)
{
    // The text has 20 pixels of margin on each side, and the huge height keeps it from being cut.
    descriptionLayout.createLayout (description, (float) (width - 40), 10000000.0f);
    const auto layoutHeight = (int) std::ceil (descriptionLayout.getHeight());
    auto rowY = layoutHeight > 0 ? layoutHeight + 29 : 4;

    const juce::Font nameFont (12.0f, juce::Font::bold);

    for (auto* row : rows)
    {
        // The width is the one from the previous layout. For a row 300 wide and a name 320 wide,
        // half is 150 and 320 / 150 gives 2 extra lines; a preferred height of 25 becomes 25 * 3 +
        // 1 = 76. A width of 0 counts as no extra lines, which avoids dividing by zero.
        const auto half = juce::jmin (row->getWidth() / 2, 200);
        const auto lines = half > 0 ? (int) (nameFont.getStringWidthFloat (row->getName()) / (float) half) : 0;
        const auto preferred = row->getPreferredHeight();
        const auto height = preferred * (1 + lines) + 1;
        row->setBounds (4, rowY, width - 8, height);

        const auto singleLineText = [row]
        {
            auto* text = dynamic_cast<juce::TextPropertyComponent*> (row);
            return text != nullptr && ! text->isTextEditorMultiLine();
        }();

        if (singleLineText || dynamic_cast<juce::ChoicePropertyComponent*> (row) != nullptr
            || dynamic_cast<juce::ButtonPropertyComponent*> (row) != nullptr
            || dynamic_cast<juce::BooleanPropertyComponent*> (row) != nullptr)
        {
            // Must follow the row's setBounds, which lays out the children. In a row made taller
            // by its name, the control keeps one line's height and sits in the middle.
            for (auto* child : row->getChildren())
                child->setBounds (child->getX(), child->getY() + (child->getHeight() - preferred) / 2,
                                  child->getWidth(), preferred);
        }

        rowY += height + 2;
    }

    const auto total = rowY + 16;
    const auto parentHeight = getParentComponent() != nullptr ? getParentHeight() : 0;
    // The component fills at least its parent, but the caller gets the height the rows really
    // need.
    setBounds (x, y, width, juce::jmax (total, parentHeight));
    return total;
}

void PropertyGroupComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x54));

    if (! description.getText().isEmpty())
        descriptionLayout.draw (g, { 20.0f, 12.0f, (float) getWidth() - 40.0f, descriptionLayout.getHeight() });
}

} // namespace deduvave
