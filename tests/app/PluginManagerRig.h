/*
 * Builds what the plug-in manager window needs around settings and a list that belong to one test,
 * and opens and closes that window on demand. A test fills the list, calls open(), then reaches
 * the manager and its rows through the window, so those accessors need a window that is open. The
 * static helpers look up menu items and make plug-in descriptions with no plug-in installed.
 */
#pragma once

#include "app/BlocksManager.h"
#include "app/ExAudioPluginFormatManager.h"
#include "app/PluginListWindow.h"
#include "support/Display.h"
#include "support/MessagePump.h"
#include "app/OpenerRecorder.h"
#include "look/LookTestSupport.h"

namespace deduvave::test
{

/** The plug-in manager as the main window opens it: formats registered, thumbnails folder set,
    over a known-plug-in list of the test's own, with settings in a temporary folder. */
struct PluginManagerRig
{
    PluginManagerRig()
    {
        formats.registerFormats (&temp.settings);
        dataFolder.createDirectory();
        formats.getSnapshots().setThumbnailsFolder (dataFolder);
    }

    ~PluginManagerRig()
    {
        // Messages the window left queued are delivered here, while the formats, list and settings
        // still exist.
        close();
        deliverPendingMessages();
    }

    PluginListWindow& open()
    {
        window = std::make_unique<PluginListWindow> (formats, list, temp.settings);
        // The window's close callback destroys it, so window is then null and manager() and rows()
        // must wait for the next open().
        window->onClose = [this] { window.reset(); };
        pumpUntil ([this] { return window->isShowing(); });
        deliverPendingMessages();
        return *window;
    }

    void close()
    {
        window.reset();
        deliverPendingMessages();
    }

    BlocksManager& manager()  { return window->getManager(); }
    int rows()                { return manager().getTable().getModel()->getNumRows(); }

    juce::AudioPluginFormat& format (const juce::String& name)
    {
        for (auto* f : formats.getFormats())
            if (f->getName() == name)
                return *f;
        throw std::runtime_error ("no format " + name.toStdString());
    }

    juce::File crashList() const { return BlocksManager::getCrashListFile (temp.settings.getStorageParameters()); }

    /** The menu item of that text, or null. */
    static const juce::PopupMenu::Item* findItem (const juce::PopupMenu& menu, const juce::String& text)
    {
        // True makes the iterator enter sub-menus too. The result points into the menu, which must
        // outlive it.
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().text == text)
                return &it.getItem();
        return nullptr;
    }

    static juce::PluginDescription describe (const juce::String& name, const juce::String& format,
                                             const juce::String& category, const juce::String& maker,
                                             const juce::String& file = {})
    {
        juce::PluginDescription d;
        d.name = d.descriptiveName = name;
        d.pluginFormatName = format;
        d.category = category;
        d.manufacturerName = maker;
        d.fileOrIdentifier = file.isNotEmpty() ? file : "/nowhere/" + name + ".vst3";
        d.uniqueId = name.hashCode();
        return d;
    }

    // The order matters: dataFolder is computed from temp, and window, declared last, is destroyed
    // first.
    TempSettings temp;
    ExAudioPluginFormatManager formats;
    juce::KnownPluginList list;
    juce::File dataFolder = ExAudioPluginFormatManager::getDataFolder (temp.settings.getStorageParameters());
    std::unique_ptr<PluginListWindow> window;
};

} // namespace deduvave::test
