/*
 * Builds a full workspace for tests: a fixture document, plugin windows that host its editors, and
 * the root component drawn on top of them. The constructor wires these together without a display;
 * tests that need clicks, focus or docking call show() first and skip when it returns false.
 * Blocks are added through the document and the canvas is then refreshed, so their components can
 * be found by id. Helpers that trigger queued work deliver the pending messages before they
 * return, which lets a test check the result on the next line.
 */
#pragma once

#include "devices/DeviceManager.h"
#include "document/DocumentFixture.h"
#include "document/GraphTestHelpers.h"
#include "ui/windows/PluginWindows.h"
#include "support/Display.h"
#include "support/MessagePump.h"
#include "support/UserInput.h"
#include "look/LookTestSupport.h"
#include "ui/structure/ProcessingBlockComponent.h"
#include "ui/workspace/MultiEditor.h"
#include "ui/workspace/UIRoot.h"

#include <gtest/gtest.h>

namespace deduvave::test
{

/** Whether the component itself takes mouse clicks. */
inline bool takesClicks (const juce::Component& c)
{
    bool self = false, children = false;
    c.getInterceptsMouseClicks (self, children);
    return self;
}

/** A workspace on a project document whose editors are real (windows and docked editors),
    shown in a window of its own, driven through the window's peer. */
struct WorkspaceRig
{
    explicit WorkspaceRig (int width = 1000, int height = 700)
    {
        windows = std::make_unique<PluginWindows> (*f.doc, f.settings, &commands);
        // The document must know its window host before the root is built on it.
        f.doc->setPluginWindowHost (windows.get());
        root = std::make_unique<UIRoot> (*f.doc, devices, f.formats, known, commands, f.settings);
        root->setSize (width, height);
    }

    ~WorkspaceRig()
    {
        // The window only borrows root as its content, so it lets go of it before either is
        // destroyed.
        if (window != nullptr)
            window->clearContentComponent();
        window.reset();
        root.reset();
        windows->closeAnyOpenPluginWindows (false);
        // The document outlives these windows, so it gets the fixture's own host back before they
        // are deleted.
        f.doc->setPluginWindowHost (&f.windows);
        windows.reset();
        // Messages queued during teardown run now, while the document and the command manager
        // still exist.
        deliverPendingMessages();
    }

    /** False when there is no display (the caller skips). */
    bool show()
    {
        if (! hasDisplay())
            return false;

        window = std::make_unique<juce::DocumentWindow> ("Workspace", juce::Colours::black, 0, true);
        window->setUsingNativeTitleBar (false);
        window->setTitleBarHeight (0);
        window->setResizable (true, false);
        window->setContentNonOwned (root.get(), true);
        window->setTopLeftPosition (30, 30);
        window->addKeyListener (commands.getKeyMappings());
        window->setVisible (true);
        const auto shown = pumpUntil ([this] { return window->getPeer() != nullptr && window->isShowing(); });
        deliverPendingMessages();
        return shown;
    }

    NodeID add (const juce::String& type, int x = 100, int y = 100)
    {
        juce::String error;
        auto instance = f.formats.createPluginInstance (blockTypeNamed (f.formats, type), 44100.0, 256, error);
        // EXPECT is used because ASSERT returns without a value, which does not compile in a
        // function that returns an id.
        EXPECT_NE (instance, nullptr) << type << ": " << error;
        NodeID id;
        EXPECT_TRUE (f.doc->addFilterCallback (std::move (instance), error, { x, y }, id));
        canvas().updateComponents (-1);
        return id;
    }

    StructurePanel& canvas()                  { return root->getStructurePanel(); }
    TabsComponent& tabs()                     { return root->getTabs(); }
    ProcessingBlockComponent* block (NodeID id)  { return canvas().findBlock (id); }
    juce::AudioProcessorEditor* docked (NodeID id) const  { return windows->findDockedEditor (id); }

    /** Asks for the block's editor as a tab, as its menu does, and lets the workspace dock it. */
    void showAsTab (NodeID id)
    {
        // The block must already have a component on the canvas, since the lookup is not checked
        // for null.
        block (id)->showEditor (false, true);
        deliverPendingMessages();
    }

    juce::Array<int> commandBarItems()
    {
        juce::Array<int> ids;
        auto& bar = root->getCommandBar();
        for (int i = 0; i < bar.getNumItems(); ++i)
            ids.add (bar.getItemId (i));
        return ids;
    }

    bool invoke (juce::CommandID id)
    {
        const auto done = commands.invokeDirectly (id, false);
        deliverPendingMessages();
        return done;
    }

    juce::Image snapshot()
    {
        deliverPendingMessages();
        return root->createComponentSnapshot (root->getLocalBounds());
    }

    // Members are destroyed in reverse order, so the fixture comes first and outlives everything
    // that refers to it.
    DocumentFixture f;
    juce::ApplicationCommandManager commands;
    juce::KnownPluginList known;
    DeviceManager devices;
    std::unique_ptr<PluginWindows> windows;
    std::unique_ptr<UIRoot> root;
    std::unique_ptr<juce::DocumentWindow> window;
};

} // namespace deduvave::test
