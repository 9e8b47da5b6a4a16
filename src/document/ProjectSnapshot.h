#pragma once

#include <juce_core/juce_core.h>
#include <memory>
#include <string>

namespace deduvave
{

/** The whole project as GraphHolderDocument::createXml() makes it, kept as its text: one heap
    piece to keep and one to free however large the project, where the element holds one for
    every element and attribute (closing a large project spent half its time freeing the undo
    history). The element comes back from the text when it is restored. Immutable, so the undo
    steps that hold the same project share one. Message thread. */
class ProjectSnapshot
{
public:
    explicit ProjectSnapshot (std::string projectText) noexcept : text (std::move (projectText)) {}

    /** The element the snapshot was taken of. */
    std::unique_ptr<juce::XmlElement> createXml() const;

    /** Whether both hold the same project, element for element. */
    bool holdsTheSameAs (const ProjectSnapshot& other) const noexcept   { return this == &other || text == other.text; }

    const std::string& getText() const noexcept                         { return text; }

private:
    const std::string text;

    JUCE_DECLARE_NON_COPYABLE (ProjectSnapshot)
};

} // namespace deduvave
