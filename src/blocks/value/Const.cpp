#include "blocks/value/Const.h"
#include "blocks/value/ValueBlockActions.h"
#include "formats/BlockStateFormat.h"
#include "engine/events/EventCapacity.h"
#include "inspector/PropertyRows.h"

#include <cmath>

namespace deduvave
{

namespace
{
    bool differs (double a, double b) noexcept
    {
        return a != b || std::isnan (a) || std::isnan (b);
    }

    // One copy for the program: a name made from a literal at each set would be a heap piece
    // each time. (The block's type and pin texts are shared by every block already.)
    const juce::String& valueProperty()     { static const juce::String text ("Value"); return text; }
}

Const::Const()
    : BlockType (typeName, 0, 0, 0, 1, {}, { "Value Output" }, {}, { "Value" }, BusesProperties())
{
    ValueBlockActions::install (*this, ValueBlockActions::Hooks()
        .withLabel ([this] { return juce::String (currentValue); }, false)
        .withAltClick ([this] { altPressed(); })
        .withAltDrag ([this] (const BlockGesture& g) { altDragged (g.pressPosition, g.position); })
        .withDoubleClick ([this] (const BlockGesture& g) { showPrompt (g.itemScreenArea); }));

    setProperty (valueProperty(), 0, false);
}

Const::~Const()
{
    // A prompt left open must not call back into a deleted block.
    delete prompt.getComponent();
}

void Const::queue (double v)
{
    auto* q = ownedQueue.get();

    if (q == nullptr)
    {
        ownedQueue = std::make_unique<ValueQueue>();
        q = ownedQueue.get();
        outQueue.store (q, std::memory_order_release);   // publishes the made queue
    }

    // When the audio thread has not run for a while the queue fills; the value that is
    // finally held must still reach it, so the newest refused value is kept aside.
    newestQueued.store (v, std::memory_order_relaxed);
    if (! q->tryPush (v))
        newestRefused.store (true, std::memory_order_release);   // publishes newestQueued

    queued.store (true, std::memory_order_release);   // after the push: a pass that takes it finds the value
    wakeForNextPass();
}

int Const::getNumDroppedValues() const noexcept
{
    const auto* q = outQueue.load (std::memory_order_acquire);
    return q != nullptr ? q->getNumDropped() : 0;
}

void Const::setValue (double newValue, bool force)
{
    if (differs (newValue, currentValue))
    {
        currentValue = newValue;
        setProperty (valueProperty(), newValue, true);
        raiseLabelRefresh();
    }
    else if (! force)
    {
        return;
    }

    queue (currentValue);
}

void Const::altPressed()
{
    dragStartValue = currentValue;
    setValue (currentValue, true);
}

void Const::altDragged (juce::Point<int> press, juce::Point<int> mouse)
{
    const auto dy = press.y - mouse.y;   // upwards positive
    const auto dx = mouse.x - press.x;   // rightwards positive
    const auto step = std::abs (dx) > std::abs (dy) ? dx : dy;
    setValue (dragStartValue + step, false);
}

void Const::applyPromptText (const juce::String& text)
{
    auto p = text.getCharPointer();
    setValue (juce::CharacterFunctions::readDoubleValue (p), true);
}

void Const::showPrompt (juce::Rectangle<int> over)
{
    auto* window = new juce::AlertWindow ("Set constant value", {}, juce::MessageBoxIconType::NoIcon);
    window->addTextEditor ("Value", juce::String (currentValue), "Value");
    window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // Centred over the block, as the library centres a window around its owner, on its screen.
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (over); display != nullptr && ! over.isEmpty())
        window->setBounds (window->getBounds().withCentre (over.getCentre()).constrainedWithin (display->userArea.reduced (12)));

    delete prompt.getComponent();
    prompt = window;
    juce::Component::SafePointer<juce::AlertWindow> safeWindow (window);
    auto* self = this;
    window->enterModalState (true, juce::ModalCallbackFunction::create ([safeWindow, self] (int result)
    {
        if (result == 1 && safeWindow != nullptr)
            self->applyPromptText (safeWindow->getTextEditorContents ("Value"));
    }), true);
}

void Const::process (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers& values)
{
    // Most passes nothing was queued: the queue's lines are not looked at, and nothing is written.
    if (! queued.load (std::memory_order_relaxed) || ! queued.exchange (false, std::memory_order_acquire))
        return;

    auto& out = *values.getUnchecked (0);

    if (auto* q = outQueue.load (std::memory_order_acquire))
    {
        // Cleared before popping: a wire attached meanwhile queues a resend of its own.
        resendQueued.store (false, std::memory_order_relaxed);
        // Refused values are told with the block's refusals, though the newest still goes.
        EventCapacity::refuseHandOvers (q->takeNewDrops());
        q->popAll ([&out] (double v) { emit (out, v); });
    }

    // After the queued values: anything queued later is popped in a later pass.
    if (newestRefused.load (std::memory_order_relaxed) && newestRefused.exchange (false, std::memory_order_acquire))
        emit (out, newestQueued.load (std::memory_order_relaxed));
}

void Const::onPropertySet (const juce::String& name, const juce::var& value)
{
    if (name == valueProperty() && BlockStateFormat::keepFinite (*this, name, value, currentValue))
        setValue ((double) value, false);
}

void Const::onPortConnected (int index, bool isInput, SignalType type)
{
    ValueBlock::onPortConnected (index, isInput, type);
    if (! isInput && index == 0 && type == valueSignal && ! resendQueued.exchange (true, std::memory_order_relaxed))
        queue (currentValue);
}

void Const::createPropertyEditors (PropertyListBuilder& builder, WithProperties* target)
{
    PropertyRows rows (builder, target != nullptr ? target : this, *this);
    rows.numerical ("Value", "Value", true);
    rows.finish();
}

} // namespace deduvave
