#include "ui/workspace/WorkspaceRig.h"

namespace deduvave::test
{

/** The right side panel comes back as the user left it: open on a first start, closed after
    the user closed it (with the command), open again after the user opened it. */
TEST (WorkspaceSidePanelAtStart, OpensAsTheUserLeftIt)
{
    WorkspaceRig rig;
    auto* user = rig.f.settings.getUserSettings();
    EXPECT_FALSE (rig.root->getRightSidePanel().isPanelShowing()) << "shown only when the window is up";

    rig.root->restoreSidePanel();
    EXPECT_TRUE (rig.root->getRightSidePanel().isPanelShowing()) << "the setting's default is open";

    ASSERT_TRUE (rig.invoke (UIRoot::showRightPanelCommand));   // the user closes it
    EXPECT_FALSE (rig.root->getRightSidePanel().isPanelShowing());
    EXPECT_FALSE (user->getBoolValue ("isRightPanelVisible", true));

    for (const bool leftOpen : { false, true })
    {
        SCOPED_TRACE (leftOpen ? "left open" : "left closed");
        user->setValue ("isRightPanelVisible", leftOpen);
        rig.root.reset();   // quitting keeps the choice
        EXPECT_EQ (user->getBoolValue ("isRightPanelVisible", ! leftOpen), leftOpen);

        rig.root = std::make_unique<UIRoot> (*rig.f.doc, rig.devices, rig.f.formats, rig.known, rig.commands, rig.f.settings);
        rig.root->setSize (1000, 700);
        rig.root->restoreSidePanel();
        EXPECT_EQ (rig.root->getRightSidePanel().isPanelShowing(), leftOpen);
    }
}

} // namespace deduvave::test
