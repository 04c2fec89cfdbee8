#pragma once

#include <memory>

// The framework's message loop inside an LV2 host, as its own LV2 wrapper runs it on Linux: a
// thread of its own while no editor is open, the host's UI thread (driven by the UI's idle
// callback) while one is. In a host that runs the framework itself, that host's loop.
namespace lv2shell
{
// True when the framework's message manager was there before any instance of ours: the host
// (a test program, say) runs the loop, and the plug-in must not take it over.
bool hostRunsMessageLoop();

// The plug-in instances' shared message thread; empty when the host runs the loop.
std::shared_ptr<void> acquireMessageThread();

// A UI's hold on the host's UI thread as the message thread, shared by all open UIs and kept
// while any lives; empty when the host runs the loop. dispatchPendingMessages runs what is
// queued, on the UI's idle callback.
std::shared_ptr<void> acquireHostDrivenLoop();
void dispatchPendingMessages (const std::shared_ptr<void>& hostDrivenLoop);
} // namespace lv2shell
