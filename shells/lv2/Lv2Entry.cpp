// The plug-in's LV2 entry point: C callbacks onto lv2shell::Plugin.
#include "Lv2Shell.h"

namespace
{
using lv2shell::Plugin;

Plugin* self (LV2_Handle h) { return static_cast<Plugin*> (h); }

LV2_State_Status saveState (LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t,
                            const LV2_Feature* const*)
{
    // A missing callback is answered with an error status, because save would call it without a
    // check of its own.
    return store != nullptr ? self (h)->save (store, handle) : LV2_STATE_ERR_UNKNOWN;
}

LV2_State_Status restoreState (LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                               uint32_t, const LV2_Feature* const*)
{
    return retrieve != nullptr ? self (h)->restore (retrieve, handle) : LV2_STATE_ERR_UNKNOWN;
}

// Handed to the host by address from the descriptor's last callback, so it has to live as long as
// the library.
const LV2_State_Interface stateInterface { saveState, restoreState };

// The entries are positional, in the order LV2 declares them. Deactivation does nothing: the next
// activate prepares the engine again if the instance has run. A null from create passes through as
// a failed instantiation.
const LV2_Descriptor descriptor {
    lv2shell::pluginUri,
    [] (const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features) -> LV2_Handle
    { return Plugin::create (rate, features); },
    [] (LV2_Handle h, uint32_t port, void* data) { self (h)->connect (port, data); },
    [] (LV2_Handle h) { self (h)->activate(); },
    [] (LV2_Handle h, uint32_t n) { self (h)->run (n); },
    [] (LV2_Handle) {},
    [] (LV2_Handle h) { delete self (h); },
    [] (const char* uri) -> const void*
    { return std::strcmp (uri, LV2_STATE__interface) == 0 ? &stateInterface : nullptr; },
};
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    // Hosts count the index up from 0 until they get null, so this announces exactly one plug-in.
    return index == 0 ? &descriptor : nullptr;
}
