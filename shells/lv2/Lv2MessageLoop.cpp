// The framework's own Linux plug-in message thread and host-driven loop; they need its X11 types.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_MAJOR_VERSION >= 8
 #include <juce_audio_plugin_client/detail/juce_LinuxMessageThread.h>
#else
 #include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>
#endif

#include "Lv2MessageLoop.h"

#include <mutex>

namespace lv2shell
{
namespace
{
#if JUCE_MAJOR_VERSION >= 8
using MessageThread = juce::detail::MessageThread;
using HostDrivenEventLoop = juce::detail::HostDrivenEventLoop;
#else
using MessageThread = juce::MessageThread;
using HostDrivenEventLoop = juce::HostDrivenEventLoop;
#endif
} // namespace

bool hostRunsMessageLoop()
{
    // Asked first by the first instance, before it starts the framework.
    static const bool hostLoop = juce::MessageManager::getInstanceWithoutCreating() != nullptr;
    return hostLoop;
}

std::shared_ptr<void> acquireMessageThread()
{
    if (hostRunsMessageLoop())
        return {};
    return std::make_shared<juce::SharedResourcePointer<MessageThread>>();
}

// One hold shared by every open window: each hold stops the message thread when it is made and
// starts it again when it goes, so a window closed (or refused) while another stays open would
// set the thread running beside the host's UI thread.
std::shared_ptr<void> acquireHostDrivenLoop()
{
    if (hostRunsMessageLoop())
        return {};
    static std::mutex mutex;
    static std::weak_ptr<HostDrivenEventLoop> shared;
    const std::lock_guard<std::mutex> lock (mutex);
    auto loop = shared.lock();
    if (loop == nullptr)
    {
        loop = std::make_shared<HostDrivenEventLoop>();
        shared = loop;
    }
    return loop;
}

void dispatchPendingMessages (const std::shared_ptr<void>& hostDrivenLoop)
{
    if (hostDrivenLoop != nullptr)
        static_cast<HostDrivenEventLoop*> (hostDrivenLoop.get())->processPendingEvents();
}
} // namespace lv2shell
