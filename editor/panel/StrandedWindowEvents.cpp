// Compiled alone, outside the precompiled header: it needs JUCE's X11 declarations, which its
// headers give only to a file that asks for them before including them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "editor/panel/StrandedWindowEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
#include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace
{
::Display* juceDisplay()
{
    auto* windows = juce::XWindowSystem::getInstanceWithoutCreating();
    return windows != nullptr ? windows->getDisplay() : nullptr;
}

// Under the display's lock, as JUCE takes it for every call on the connection.
int eventsWaitingInQueue(::Display* display)
{
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    return juce::X11Symbols::getInstance()->xEventsQueued(display, QueuedAlready);
}

// One delivery at a time: a loop that runs no messages (a stalled host) gets one, not one a tick.
bool deliveryPosted = false;
} // namespace

void deliverStrandedWindowEvents()
{
    auto* display = juceDisplay();
    if (deliveryPosted || display == nullptr || eventsWaitingInQueue(display) == 0)
        return;
    // The events may close the window or the editor, so they run after the caller returns, as they
    // would have had the socket woken the run loop.
    deliveryPosted = true;
    juce::MessageManager::callAsync([] {
        deliveryPosted = false;
        if (auto* stillOpen = juceDisplay(); stillOpen != nullptr && eventsWaitingInQueue(stillOpen) > 0)
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(
                juce::X11Symbols::getInstance()->xConnectionNumber(stillOpen));
    });
}
#else
void deliverStrandedWindowEvents() {}
#endif
