/*
 * Takes MIDI from a JACK server into a byte queue, using a JACK library found at run time, so the
 * program also starts where none is installed. A timer ticks once a second: it drops a client
 * whose server has gone, tries to open one when there is none, and otherwise connects remembered
 * sources that have newly appeared. JACK's process thread touches only the queue and its own port;
 * its shutdown callback only sets a flag for the next tick to act on.
 */
#include "JackMidiInput.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <dlfcn.h>

namespace
{
// The library's functions, looked up once; all null when it is not installed.
struct JackLibrary
{
    // The types come from JACK's headers but nothing is linked. A function added here must also be
    // looked up in load() and tested in isComplete().
    decltype (&jack_client_open) clientOpen = nullptr;
    decltype (&jack_client_close) clientClose = nullptr;
    decltype (&jack_port_register) portRegister = nullptr;
    decltype (&jack_port_get_buffer) portGetBuffer = nullptr;
    decltype (&jack_midi_get_event_count) midiEventCount = nullptr;
    decltype (&jack_midi_event_get) midiEventGet = nullptr;
    decltype (&jack_set_process_callback) setProcessCallback = nullptr;
    decltype (&jack_on_shutdown) onShutdown = nullptr;
    decltype (&jack_activate) activate = nullptr;
    decltype (&jack_get_ports) getPorts = nullptr;
    decltype (&jack_free) freeMemory = nullptr;
    decltype (&jack_connect) connect = nullptr;
    decltype (&jack_disconnect) disconnect = nullptr;
    decltype (&jack_port_name) portName = nullptr;
    decltype (&jack_port_connected_to) portConnectedTo = nullptr;

    // All or nothing: if one function is missing, open() does not use the library at all.
    bool isComplete() const
    {
        return clientOpen && clientClose && portRegister && portGetBuffer && midiEventCount && midiEventGet
               && setProcessCallback && onShutdown && activate && getPorts && freeMemory && connect && disconnect
               && portName && portConnectedTo;
    }

    static const JackLibrary& get()
    {
        // Loaded on the first call and kept, even when the load failed: a library installed later
        // is found only after a restart.
        static const JackLibrary library = load();
        return library;
    }

private:
    static void quiet (const char*) {}

    static JackLibrary load()
    {
        JackLibrary l;
        void* handle = dlopen ("libjack.so.0", RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return l;
        // dlsym gives null for a name the library lacks, which isComplete() then catches.
        const auto find = [handle] (auto& fn, const char* name) { fn = reinterpret_cast<std::remove_reference_t<decltype (fn)>> (dlsym (handle, name)); };
        find (l.clientOpen, "jack_client_open");
        find (l.clientClose, "jack_client_close");
        find (l.portRegister, "jack_port_register");
        find (l.portGetBuffer, "jack_port_get_buffer");
        find (l.midiEventCount, "jack_midi_get_event_count");
        find (l.midiEventGet, "jack_midi_event_get");
        find (l.setProcessCallback, "jack_set_process_callback");
        find (l.onShutdown, "jack_on_shutdown");
        find (l.activate, "jack_activate");
        find (l.getPorts, "jack_get_ports");
        find (l.freeMemory, "jack_free");
        find (l.connect, "jack_connect");
        find (l.disconnect, "jack_disconnect");
        find (l.portName, "jack_port_name");
        find (l.portConnectedTo, "jack_port_connected_to");

        // Looking for a server that is not running is normal here and not worth a line on stderr.
        decltype (&jack_set_error_function) setError = nullptr;
        // These two are left out of isComplete(): without them the library merely prints its own
        // messages.
        decltype (&jack_set_info_function) setInfo = nullptr;
        find (setError, "jack_set_error_function");
        find (setInfo, "jack_set_info_function");
        if (setError != nullptr) setError (quiet);
        if (setInfo != nullptr) setInfo (quiet);
        // The library stays loaded for the program's life, as the framework's audio device keeps it.
        return l;
    }
};
} // namespace

// JACK holds this object's address as the argument of both callbacks, so it must stay in one place
// and outlive the handle. It does not close the handle itself; open() and close() do that before
// it is destroyed.
struct JackMidiInput::Client
{
    const JackLibrary& jack = JackLibrary::get();
    MidiByteQueue& queue;
    jack_client_t* handle = nullptr;
    jack_port_t* port = nullptr;
    // Set on a thread of JACK's and read by the timer, hence atomic.
    std::atomic<bool> serverGone { false };

    explicit Client (MidiByteQueue& q) : queue (q) {}

    // The JACK process thread: only copies the events' bytes into the queue.
    static int process (jack_nframes_t frames, void* arg)
    {
        auto& self = *static_cast<Client*> (arg);
        void* buffer = self.jack.portGetBuffer (self.port, frames);
        // Zero even without a buffer, because any other result makes JACK drop the client.
        if (buffer == nullptr)
            return 0;
        const auto count = self.jack.midiEventCount (buffer);
        for (jack_nframes_t i = 0; i < count; ++i)
        {
            jack_midi_event_t event;
            // An event that cannot be read is skipped and the rest still go through. The bytes
            // belong to JACK and last only for this cycle, so push must copy them.
            if (self.jack.midiEventGet (&event, buffer, i) == 0)
                self.queue.push (event.buffer, (int) event.size);
        }
        return 0;
    }

    // A client must not be closed from inside this callback, so the closing is left to
    // timerCallback.
    static void shutdown (void* arg) { static_cast<Client*> (arg)->serverGone = true; }
};

JackMidiInput::JackMidiInput (MidiByteQueue& destination, juce::PropertySet* settingsToUse)
    : queue (destination),
      settings (settingsToUse)
{
    // Without settings, the chosen sources are remembered only as long as this object lives.
    if (settings != nullptr)
        remembered = juce::StringArray::fromLines (settings->getValue (settingsKey));
    remembered.removeEmptyStrings();
    open();
    startTimer (1000);
}

JackMidiInput::~JackMidiInput()
{
    // Stopped first, so that no tick can open a new client after close().
    stopTimer();
    close();
}

bool JackMidiInput::isOpen() const noexcept { return client != nullptr; }

void JackMidiInput::timerCallback()
{
    // Closing here lets the same tick try to open again, so a restarted server is picked up within
    // about a second.
    if (client != nullptr && client->serverGone)
        close();
    if (client == nullptr)
        open();
    else
        connectRemembered();
}

// Sources are other programs' output ports, by full name. The list is empty without a client, and
// JACK returns null rather than an empty array when nothing matches.
juce::StringArray JackMidiInput::getSources() const
{
    juce::StringArray sources;
    if (client == nullptr)
        return sources;
    if (const char** ports = client->jack.getPorts (client->handle, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput))
    {
        for (auto** p = ports; *p != nullptr; ++p)
            sources.add (juce::CharPointer_UTF8 (*p));
        // The array was allocated by JACK and must be released by its own function.
        client->jack.freeMemory (ports);
    }
    return sources;
}

bool JackMidiInput::isConnected (const juce::String& source) const
{
    return client != nullptr && client->jack.portConnectedTo (client->port, source.toRawUTF8()) != 0;
}

void JackMidiInput::setConnected (const juce::String& source, bool shouldBeConnected)
{
    // The choice is stored before looking at the client, so it can be made with no server running
    // and takes effect once the source appears.
    if (shouldBeConnected)
        remembered.addIfNotAlreadyThere (source);
    else
        remembered.removeString (source);
    if (settings != nullptr)
        settings->setValue (settingsKey, remembered.joinIntoString ("\n"));

    if (client == nullptr || isConnected (source) == shouldBeConnected)
        return;
    const auto* own = client->jack.portName (client->port);
    if (shouldBeConnected)
        client->jack.connect (client->handle, source.toRawUTF8(), own);
    else
        client->jack.disconnect (client->handle, source.toRawUTF8(), own);
}

// Only sources that were not there at the last look: a source the player unplugged in a
// patchbay stays unplugged until it comes back.
void JackMidiInput::connectRemembered()
{
    // A remembered source A is connected on the first tick that sees it. Unplugged in a patchbay,
    // it is still in present and is left alone. Only after a tick that finds A missing does its
    // return count as new.
    const auto sources = getSources();
    const auto* own = client->jack.portName (client->port);
    for (const auto& source : remembered)
        if (sources.contains (source) && ! present.contains (source) && ! isConnected (source))
            client->jack.connect (client->handle, source.toRawUTF8(), own);
    present = sources;
}

void JackMidiInput::open()
{
    const auto& jack = JackLibrary::get();
    if (! jack.isComplete())
        return;

    auto c = std::make_unique<Client> (queue);
    jack_status_t status {};
    // Without a running server this returns null instead of starting one, and the timer tries
    // again.
    c->handle = jack.clientOpen (clientName, JackNoStartServer, &status);
    if (c->handle == nullptr)
        return;

    // Port and callbacks are set up before activate, since process can run, and use the port, as
    // soon as the client is active.
    c->port = jack.portRegister (c->handle, portName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (c->port == nullptr
        || jack.setProcessCallback (c->handle, Client::process, c.get()) != 0)
    {
        // Closed by hand before returning, because destroying c would not close it.
        jack.clientClose (c->handle);
        return;
    }
    jack.onShutdown (c->handle, Client::shutdown, c.get());
    if (jack.activate (c->handle) != 0)
    {
        jack.clientClose (c->handle);
        return;
    }
    // Only an active client is kept, so isOpen() is true only after every step has worked.
    client = std::move (c);
    // Nothing counts as seen yet, so remembered sources that are already there are connected at
    // once.
    present.clear();
    connectRemembered();
}

void JackMidiInput::close()
{
    if (client == nullptr)
        return;
    // Closing waits for the process callback to finish, so the queue is left alone afterwards.
    client->jack.clientClose (client->handle);
    // Freed only after the close, as JACK's callbacks use the object until then.
    client.reset();
    present.clear();
}
