#include "ui/structure/CanvasBlockMenu.h"

#include "catalogue/BlockCatalogue.h"
#include "ui/structure/MenuAtPointer.h"
#include "ui/structure/StructurePanel.h"

namespace deduvave
{

CanvasBlockMenu::CanvasBlockMenu (StructurePanel& c) : canvas (c) {}
CanvasBlockMenu::~CanvasBlockMenu() = default;

const BlocksMenu& CanvasBlockMenu::get()
{
    if (shared != nullptr && ! shared->getTypes().isEmpty())
        return *shared;
    if (own.getTypes().isEmpty())
        rebuildOwn();
    return own;
}

void CanvasBlockMenu::rebuildOwn()
{
    juce::Array<juce::PluginDescription> catalogue;
    BlockCatalogue::appendAllTypes (catalogue);
    own.rebuild (catalogue, canvas.getKnownPluginList().getTypes(), false);
}

void CanvasBlockMenu::show (juce::Point<int> point)
{
    // The Blocks menu of the menu bar, item for item: one menu, one meaning for each item.
    // The macro port blocks are offered on the level shown now, not on the one the menu was
    // built for.
    const auto* menu = &get();
    if (menu == &own)
        rebuildOwn();
    shown = std::make_unique<juce::PopupMenu> (menu->getMenu (canvas.getCurrentMacroId().isValid()));
    shown->addItem (importMacroItem, "Import macro from file");

    // An item stands for what the menu shown was built from; the canvas's own menu goes with the
    // canvas, which the callback checks first.
    juce::Component::SafePointer<StructurePanel> self (&canvas);
    shown->showMenuAsync (MenuAtPointer::options(), [self, point, menu] (int result)
    {
        if (self == nullptr || result == 0)
            return;
        if (result == importMacroItem)
            self->importModule();
        else if (result > 0)
        {
            const auto description = menu->describeItem (result);
            if (description.name.isNotEmpty())
                self->addPluginAction (point, description);
        }
    });
}

} // namespace deduvave
