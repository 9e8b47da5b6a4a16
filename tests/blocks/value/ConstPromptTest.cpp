#include <gtest/gtest.h>

#include "blocks/value/Const.h"
#include "support/ComponentSearch.h"
#include "support/Display.h"
#include "support/MessagePump.h"

namespace deduvave::test
{
namespace
{

// The prompt is a real window, so these run only where there is a desktop (xvfb-run).
class ConstPrompt : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "no display";
        owner.setBounds (0, 0, 200, 100);
    }

    static juce::AlertWindow* findPrompt()   { return newestWindowOf<juce::AlertWindow>(); }

    juce::Component owner;
};

TEST_F (ConstPrompt, ConfirmedTextSetsAndSendsTheValueCancelChangesNothing)
{
    Const constant;
    constant.setValue (2.5, false);

    constant.showPrompt (owner.getScreenBounds());
    pumpUntil ([] { return findPrompt() != nullptr; });
    auto* prompt = findPrompt();
    ASSERT_NE (prompt, nullptr);
    EXPECT_EQ (prompt->getName(), "Set constant value");
    EXPECT_EQ (prompt->getTextEditorContents ("Value"), "2.5");
    prompt->getTextEditor ("Value")->setText ("  7.25xyz");
    prompt->exitModalState (1);
    ASSERT_TRUE (pumpUntil ([] { return findPrompt() == nullptr; }));
    EXPECT_EQ (constant.getValue(), 7.25);

    constant.showPrompt (owner.getScreenBounds());
    pumpUntil ([] { return findPrompt() != nullptr; });
    prompt = findPrompt();
    ASSERT_NE (prompt, nullptr);
    prompt->getTextEditor ("Value")->setText ("100");
    prompt->exitModalState (0);
    ASSERT_TRUE (pumpUntil ([] { return findPrompt() == nullptr; }));
    EXPECT_EQ (constant.getValue(), 7.25);
}

TEST_F (ConstPrompt, ABlockDeletedWhileItsPromptIsOpenTakesThePromptWithIt)
{
    auto constant = std::make_unique<Const>();
    constant->showPrompt (owner.getScreenBounds());
    pumpUntil ([] { return findPrompt() != nullptr; });
    ASSERT_NE (findPrompt(), nullptr);

    constant.reset();
    pumpMessages (30);   // the modal callback, if any, must not reach the deleted block
    EXPECT_EQ (findPrompt(), nullptr);
}

TEST_F (ConstPrompt, ASecondPromptReplacesTheFirst)
{
    Const constant;
    constant.showPrompt (owner.getScreenBounds());
    constant.showPrompt (owner.getScreenBounds());
    deliverPendingMessages();
    auto* prompt = findPrompt();
    ASSERT_NE (prompt, nullptr);
    int open = 0;
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        open += dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)) != nullptr ? 1 : 0;
    EXPECT_EQ (open, 1);
    prompt->getTextEditor ("Value")->setText ("-3");
    prompt->exitModalState (1);
    ASSERT_TRUE (pumpUntil ([] { return findPrompt() == nullptr; }));
    EXPECT_EQ (constant.getValue(), -3.0);
}

} // namespace
} // namespace deduvave::test
