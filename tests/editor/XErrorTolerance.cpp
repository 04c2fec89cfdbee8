// On a virtual screen without a window manager, the framework asks for window-manager
// properties that do not exist (WM_STATE when a menu window opens). It tolerates the resulting
// X errors only in standalone programs, where it installs its own handler; a test program would
// be ended by Xlib's default handler. This installs the same kind of handler for the editor tests.

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace
{
using XErrorHandler = int (*) (void* display, void* event);
using SetErrorHandler = XErrorHandler (*) (XErrorHandler);

int ignoreXError (void*, void*) { return 0; }

class XErrorTolerance : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // The framework loads the same library by this name, so the handler applies to it.
        library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
        if (library == nullptr)
            return;

        if (auto set = reinterpret_cast<SetErrorHandler> (dlsym (library, "XSetErrorHandler")))
            set (ignoreXError);
    }

private:
    void* library = nullptr;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new XErrorTolerance);
} // namespace
