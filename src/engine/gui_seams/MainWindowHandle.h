#pragma once

namespace deduvave
{

/** What a block may keep of the application's main window: its handle, which scripts hand back
    to the application's calls and nothing here reads. The canvas tells every block it shows,
    and tells it null at quit. Message thread. */
class MainWindowHandle
{
public:
    virtual ~MainWindowHandle() = default;

    virtual void mainHostWindowHandleStateChanged (void* /*mainWindow*/) {}
};

} // namespace deduvave
