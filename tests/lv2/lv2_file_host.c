/*
  Offline LV2 host for the bundle checks: runs one plug-in over a WAV file in fixed blocks.

  Debian's own file hosts (lv2apply, lv2file) give a plug-in no URID map, no options and no
  atom ports, so they cannot instantiate plug-ins that need those. This host is built on the
  same lilv library and offers what such plug-ins require: urid:map/unmap, options with the
  block lengths and sample rate, bounded block lengths, the control atom port (parameters are
  set with patch:Set, as hosts do for patch:writable properties) and the state interface
  through lilv's state API.

  usage: lv2-file-host [-c NAME VALUE]... [--block N] [--sidechain FILE] [--state DIR]
                       [--save-state DIR] [--preset URI] URI IN.wav OUT.wav
         lv2-file-host --list-parameters URI

  NAME is a control port symbol, a parameter symbol as lilv derives it, or a parameter URI.
*/

#define _POSIX_C_SOURCE 200809L

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <sndfile.h>

#include <math.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define RDFS_LABEL "http://www.w3.org/2000/01/rdf-schema#label"
/* Size of each atom port's buffer in bytes, atom header included. The allocation, the forge's
   limit and the capacity offered to output ports all use it, so they must change together. */
#define ATOM_BUFFER_BYTES 65536

/* URID map: the index in a growing table of strings, plus one. */
typedef struct
{
    /* Each entry owns its own copy of a URI. Entries are only appended, so a URID handed out
       earlier keeps naming the same string for the whole run. */
    char** uris;
    uint32_t count;
} UridTable;

/* Searches the table first, so mapping the same URI twice gives the same URID, and appends a copy
   only when nothing matches. Growing the array may move it but not the strings, so pointers
   returned by unmapUri stay valid. */
static LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri)
{
    UridTable* table = (UridTable*) handle;
    for (uint32_t i = 0; i < table->count; ++i)
        if (strcmp (table->uris[i], uri) == 0)
            return i + 1;

    /* The table starts zeroed, so the first call passes NULL to realloc, which then acts like
       malloc. */
    table->uris = (char**) realloc (table->uris, (table->count + 1) * sizeof (char*));
    table->uris[table->count] = strdup (uri);
    /* The new index plus one equals the new count: with two strings stored, the third goes to
       index 2 and gets URID 3. Zero is never given out, because LV2 reserves it for "no URID". */
    return ++table->count;
}

/* The returned string still belongs to the table, so callers must not free it. */
static const char* unmapUri (LV2_URID_Unmap_Handle handle, LV2_URID urid)
{
    const UridTable* table = (const UridTable*) handle;
    /* URID 0 is ruled out before the subtraction, which would otherwise wrap around to a huge
       index. */
    return (urid >= 1 && urid <= table->count) ? table->uris[urid - 1] : NULL;
}

typedef enum { PORT_OTHER, PORT_AUDIO, PORT_CONTROL, PORT_ATOM } PortKind;

/* One entry for each plug-in port, stored at the plug-in's own port index. The instance is given
   the address of value, so the array must not be reallocated once ports are connected. */
typedef struct
{
    const LilvPort* port;
    /* Borrowed from lilv's port data, so it is not freed here and is usable only while the world
       exists. */
    const char* symbol;
    PortKind kind;
    bool isInput;
    bool isMainInput; /* audio inputs: in the plug-in's main input group */
    /* The plug-in is connected straight to this field. State, preset and command line write inputs
       here, and the plug-in reads them at the next run without reconnecting. */
    float value;      /* control ports */
    float* audio;     /* audio ports: one block */
    LV2_Atom_Sequence* atoms; /* atom ports */
} Port;

/* One -c pair. Name points into argv and is not copied. Whether it means a port or a parameter is
   decided later in main, through parameterFor. */
typedef struct
{
    const char* name;
    float value;
} Setting;

/* Shared by main and the lilv callbacks, which receive it as their user pointer. The map and unmap
   handles point at table inside this same struct, so it must not be copied or moved after they are
   set. */
typedef struct
{
    LilvWorld* world;
    const LilvPlugin* plugin;
    LilvInstance* instance;
    UridTable table;
    LV2_URID_Map map;
    LV2_URID_Unmap unmap;
    Port* ports;
    uint32_t numPorts;
    Setting* settings;
    unsigned numSettings;
} Host;

/* Does not return: it exits with status 2 and leaves open files and memory to the system. Callers
   rely on this and go on without checking again. Detail may be NULL when there is nothing to name. */
static void fail (const char* message, const char* detail)
{
    fprintf (stderr, "lv2-file-host: %s%s%s\n", message, detail ? " " : "", detail ? detail : "");
    exit (2);
}

/* Returns a pointer into host->ports, or NULL for an unknown symbol. Before describePorts has run
   numPorts is 0, so nothing is found. */
static Port* findPort (Host* host, const char* symbol)
{
    for (uint32_t i = 0; i < host->numPorts; ++i)
        if (strcmp (host->ports[i].symbol, symbol) == 0)
            return &host->ports[i];
    return NULL;
}

/* Parameter property URI for NAME: the URI itself or a writable property whose symbol is NAME. */
static const LilvNode* findParameter (Host* host, const LilvNodes* writable, const char* name)
{
    LILV_FOREACH (nodes, i, writable)
    {
        /* Borrowed from the collection, so a result returned from here is valid only until
           writable is freed. */
        const LilvNode* property = lilv_nodes_get (writable, i);
        if (strcmp (lilv_node_as_uri (property), name) == 0)
            return property;

        /* This node is newly made and must be freed on both outcomes, so the comparison result is
           stored before the free and tested after it. */
        LilvNode* symbol = lilv_world_get_symbol (host->world, property);
        const bool matches = symbol != NULL && strcmp (lilv_node_as_string (symbol), name) == 0;
        lilv_node_free (symbol);
        if (matches)
            return property;
    }
    return NULL;
}

/* The caller owns the collection and frees it. It must outlive the nodes that findParameter
   returns from it. */
static LilvNodes* getWritable (Host* host)
{
    LilvNode* patchWritable = lilv_new_uri (host->world, LV2_PATCH__writable);
    LilvNodes* writable = lilv_plugin_get_value (host->plugin, patchWritable);
    lilv_node_free (patchWritable);
    return writable;
}

/* A missing bound or default prints as "-", so the line keeps the same number of fields. */
static void printNumber (const LilvNode* node)
{
    if (node == NULL)
        printf ("-");
    else
        printf ("%g", lilv_node_as_float (node));
}

/* One line a setting (a control input port without a designation): symbol, name, minimum, maximum,
   default, kind, and the labels of its scale points in value order. */
static void listParameters (Host* host)
{
    LilvWorld* world = host->world;
    LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
    LilvNode* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
    LilvNode* designation = lilv_new_uri (world, LV2_CORE__designation);
    LilvNode* toggled = lilv_new_uri (world, LV2_CORE__toggled);
    LilvNode* enumeration = lilv_new_uri (world, LV2_CORE__enumeration);

    const uint32_t numPorts = lilv_plugin_get_num_ports (host->plugin);
    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (host->plugin, i);
        if (! lilv_port_is_a (host->plugin, port, inputClass) || ! lilv_port_is_a (host->plugin, port, controlClass))
            continue;
        /* A designation marks a port with a role the host already knows, such as lv2:enabled, so
           it is left out of the list of settings. */
        LilvNodes* designations = lilv_port_get_value (host->plugin, port, designation);
        const bool designated = designations != NULL && lilv_nodes_size (designations) > 0;
        lilv_nodes_free (designations);
        if (designated)
            continue;

        /* Values the port does not declare stay NULL. They print as "-", and freeing them below
           does nothing. */
        LilvNode *def = NULL, *low = NULL, *high = NULL;
        lilv_port_get_range (host->plugin, port, &def, &low, &high);
        LilvNode* name = lilv_port_get_name (host->plugin, port);
        /* The symbol node belongs to the port and is not freed, while the name node is a new one
           and is freed at the end of the pass. */
        printf ("%s|%s|", lilv_node_as_string (lilv_port_get_symbol (host->plugin, port)),
                name ? lilv_node_as_string (name) : "-");
        printNumber (low);
        printf ("|");
        printNumber (high);
        printf ("|");
        printNumber (def);
        const bool isToggled = lilv_port_has_property (host->plugin, port, toggled);
        const bool isEnumeration = lilv_port_has_property (host->plugin, port, enumeration);
        printf ("|%s", isToggled ? "toggled" : (isEnumeration ? "enumeration" : "float"));

        /* Scale points in value order, each at its plain value: what a host sends when one is picked. */
        LilvScalePoints* points = lilv_port_get_scale_points (host->plugin, port);
        const unsigned numPoints = points ? lilv_scale_points_size (points) : 0;
        for (unsigned n = 0; n < numPoints; ++n)
        {
            /* Without a declared range the points are taken to lie between 0 and 1. */
            const float from = low ? lilv_node_as_float (low) : 0.0f, to = high ? lilv_node_as_float (high) : 1.0f;
            /* Value of the n-th point when all are spread evenly over the range. With 0 to 3 and
               four points, n = 2 gives 0 + 3 * 2 / 3 = 2. A single point is expected at the
               minimum, which also avoids dividing by zero. */
            const float expected = from + (numPoints > 1 ? (to - from) * (float) n / (float) (numPoints - 1) : 0.0f);
            /* The collection has no promised order, so it is searched once for each expected
               value. This relies on even spacing: a point that lies more than the tolerance off
               the grid is not printed. */
            LILV_FOREACH (scale_points, p, points)
            {
                const LilvScalePoint* point = lilv_scale_points_get (points, p);
                if (fabsf (lilv_node_as_float (lilv_scale_point_get_value (point)) - expected) < 1.0e-4f)
                    printf ("%s%s", n == 0 ? "|" : ",", lilv_node_as_string (lilv_scale_point_get_label (point)));
            }
        }
        lilv_scale_points_free (points);
        printf ("\n");

        lilv_node_free (name);
        lilv_node_free (def);
        lilv_node_free (low);
        lilv_node_free (high);
    }

    lilv_node_free (enumeration);
    lilv_node_free (toggled);
    lilv_node_free (designation);
    lilv_node_free (controlClass);
    lilv_node_free (inputClass);
}

/* Fills host->ports with each port's kind, direction, symbol and default value. It must run before
   findPort is used. The audio and atom buffers stay NULL until main allocates them. */
static void describePorts (Host* host)
{
    LilvWorld* world = host->world;
    LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
    LilvNode* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
    LilvNode* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
    LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
    LilvNode* groupPredicate = lilv_new_uri (world, LV2_PORT_GROUPS__group);
    LilvNode* mainInputPredicate = lilv_new_uri (world, LV2_PORT_GROUPS__mainInput);

    LilvNodes* mainInputs = lilv_plugin_get_value (host->plugin, mainInputPredicate);
    /* Borrowed from mainInputs, so that collection is freed only after the loop over the ports. */
    const LilvNode* mainInput = mainInputs ? lilv_nodes_get_first (mainInputs) : NULL;

    host->numPorts = lilv_plugin_get_num_ports (host->plugin);
    host->ports = (Port*) calloc (host->numPorts, sizeof (Port));
    float* defaults = (float*) calloc (host->numPorts, sizeof (float));
    lilv_plugin_get_port_ranges_float (host->plugin, NULL, NULL, defaults);

    for (uint32_t i = 0; i < host->numPorts; ++i)
    {
        Port* port = &host->ports[i];
        port->port = lilv_plugin_get_port_by_index (host->plugin, i);
        port->symbol = lilv_node_as_string (lilv_port_get_symbol (host->plugin, port->port));
        port->isInput = lilv_port_is_a (host->plugin, port->port, inputClass);
        /* lilv reports NaN for a port without a default, and such a port starts at 0. */
        port->value = isnan (defaults[i]) ? 0.0f : defaults[i];

        if (lilv_port_is_a (host->plugin, port->port, audioClass))
        {
            port->kind = PORT_AUDIO;
            if (port->isInput)
            {
                /* Without port groups every audio input counts as main input. */
                LilvNodes* groups = lilv_port_get_value (host->plugin, port->port, groupPredicate);
                /* A port may belong to several groups, so it is enough that one of them is the
                   main input group. Audio inputs outside it are fed from the sidechain file. */
                port->isMainInput = mainInput == NULL
                                    || (groups != NULL && lilv_nodes_contains (groups, mainInput));
                lilv_nodes_free (groups);
            }
        }
        else if (lilv_port_is_a (host->plugin, port->port, controlClass))
            port->kind = PORT_CONTROL;
        else if (lilv_port_is_a (host->plugin, port->port, atomClass))
            port->kind = PORT_ATOM;
        else
            port->kind = PORT_OTHER;
    }

    free (defaults);
    lilv_nodes_free (mainInputs);
    lilv_node_free (mainInputPredicate);
    lilv_node_free (groupPredicate);
    lilv_node_free (atomClass);
    lilv_node_free (controlClass);
    lilv_node_free (audioClass);
    lilv_node_free (inputClass);
}

/* Called by lilv while it builds a state, to ask for a port's current value. Unknown symbols and
   ports other than control inputs give NULL with size and type 0. The returned pointer leads into
   host->ports, so it is not for the caller to free. */
static const void* getPortValue (const char* symbol, void* user, uint32_t* size, uint32_t* type)
{
    Host* host = (Host*) user;
    Port* port = findPort (host, symbol);
    if (port == NULL || port->kind != PORT_CONTROL || ! port->isInput)
    {
        *size = *type = 0;
        return NULL;
    }
    *size = sizeof (float);
    *type = host->map.map (host->map.handle, LV2_ATOM__Float);
    return &port->value;
}

/* Called by lilv_state_restore for the port values in a state or preset. The plug-in is already
   connected to port->value, so storing the number is enough. Unknown symbols and values that are
   not atom:Float are ignored. */
static void setPortValue (const char* symbol, void* user, const void* value, uint32_t size, uint32_t type)
{
    Host* host = (Host*) user;
    Port* port = findPort (host, symbol);
    if (port != NULL && port->kind == PORT_CONTROL && size == sizeof (float)
        && type == host->map.map (host->map.handle, LV2_ATOM__Float))
        memcpy (&port->value, value, sizeof (float));
}

static SNDFILE* openInput (const char* path, SF_INFO* info)
{
    /* libsndfile wants the format field to be 0 when a file is opened for reading. */
    memset (info, 0, sizeof (*info));
    SNDFILE* file = sf_open (path, SFM_READ, info);
    if (file == NULL)
        fail ("cannot read", path);
    /* The limit of two channels also protects readBlock's scratch buffer, which main allocates for
       two samples a frame. */
    if (info->channels < 1 || info->channels > 2)
        fail ("only mono and stereo files are supported:", path);
    return file;
}

/* Reads up to n frames of FILE into the given ports' buffers; mono files feed every port. */
static sf_count_t readBlock (SNDFILE* file, int channels, float* scratch, Port** targets, int numTargets, uint32_t n)
{
    /* Without a file no frames are read, so every target is filled with silence. */
    const sf_count_t got = file ? sf_readf_float (file, scratch, n) : 0;
    for (int t = 0; t < numTargets; ++t)
    {
        /* Stereo channels are dealt out in turn: targets 0, 1 and 2 get channels 0, 1 and 0. */
        const int source = channels == 1 ? 0 : t % channels;
        /* Frames past the end of the file are set to zero, so a short file does not leave the
           previous block's samples in the buffer. */
        for (uint32_t s = 0; s < n; ++s)
            targets[t]->audio[s] = (sf_count_t) s < got ? scratch[s * (uint32_t) channels + (uint32_t) source] : 0.0f;
    }
    return got;
}

int main (int argc, char** argv)
{
    Host host;
    /* The zeroed struct gives an empty URID table and a NULL settings list, which the realloc
       calls can grow from. */
    memset (&host, 0, sizeof (host));

    const char* uri = NULL;
    const char* inPath = NULL;
    const char* outPath = NULL;
    const char* sidechainPath = NULL;
    const char* stateDir = NULL;
    const char* saveStateDir = NULL;
    const char* presetUri = NULL;
    bool listOnly = false;
    uint32_t blockSize = 512;

    /* An option that lacks its values falls through to the "unknown option" branch. The values of
       -c are skipped together with it, so in "-c gain -6" the -6 is not taken for an option. */
    for (int i = 1; i < argc; ++i)
    {
        const char* arg = argv[i];
        if (strcmp (arg, "-c") == 0 && i + 2 < argc)
        {
            host.settings = (Setting*) realloc (host.settings, (host.numSettings + 1) * sizeof (Setting));
            host.settings[host.numSettings].name = argv[i + 1];
            host.settings[host.numSettings].value = strtof (argv[i + 2], NULL);
            ++host.numSettings;
            i += 2;
        }
        else if (strcmp (arg, "--block") == 0 && i + 1 < argc)
        {
            const long value = strtol (argv[++i], NULL, 10);
            /* Text that is not a number makes strtol return 0, which is refused here too. */
            if (value < 1 || value > 65536)
                fail ("--block needs 1 to 65536 samples, not", argv[i]);
            blockSize = (uint32_t) value;
        }
        else if (strcmp (arg, "--sidechain") == 0 && i + 1 < argc)
            sidechainPath = argv[++i];
        else if (strcmp (arg, "--state") == 0 && i + 1 < argc)
            stateDir = argv[++i];
        else if (strcmp (arg, "--save-state") == 0 && i + 1 < argc)
            saveStateDir = argv[++i];
        else if (strcmp (arg, "--preset") == 0 && i + 1 < argc)
            presetUri = argv[++i];
        else if (strcmp (arg, "--list-parameters") == 0)
            listOnly = true;
        else if (arg[0] == '-')
            fail ("unknown option", arg);
        else if (uri == NULL)
            uri = arg;
        else if (inPath == NULL)
            inPath = arg;
        else if (outPath == NULL)
            outPath = arg;
        else
            fail ("too many arguments at", arg);
    }

    if (uri == NULL || (! listOnly && (inPath == NULL || outPath == NULL)))
        fail ("usage: lv2-file-host [-c NAME VALUE]... [--block N] [--sidechain FILE] [--state DIR] "
              "[--save-state DIR] [--preset URI] URI IN.wav OUT.wav | --list-parameters URI", NULL);

    host.world = lilv_world_new();
    lilv_world_load_all (host.world);
    LilvNode* pluginUri = lilv_new_uri (host.world, uri);
    host.plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (host.world), pluginUri);
    /* The node was needed only for the lookup. The plug-in itself belongs to the world and is not
       freed separately. */
    lilv_node_free (pluginUri);
    if (host.plugin == NULL)
        fail ("no plug-in with the URI", uri);

    host.map.handle = &host.table;
    host.map.map = mapUri;
    host.unmap.handle = &host.table;
    host.unmap.unmap = unmapUri;

    /* Listing reads only the plug-in's description, so it ends before any audio file is opened or
       the plug-in is instantiated. */
    if (listOnly)
    {
        listParameters (&host);
        lilv_world_free (host.world);
        return 0;
    }

    describePorts (&host);

    SF_INFO inInfo, sideInfo;
    SNDFILE* in = openInput (inPath, &inInfo);
    SNDFILE* side = sidechainPath ? openInput (sidechainPath, &sideInfo) : NULL;
    /* Nothing here resamples, so both files must share one rate to stay aligned in time. */
    if (side != NULL && sideInfo.samplerate != inInfo.samplerate)
        fail ("the sidechain file runs at another rate than", inPath);

    /* Features the plug-in may require. */
    const int32_t maxBlock = (int32_t) blockSize, minBlock = 1;
    const float rate = (float) inInfo.samplerate;
    const LV2_URID atomInt = host.map.map (host.map.handle, LV2_ATOM__Int);
    const LV2_URID atomFloat = host.map.map (host.map.handle, LV2_ATOM__Float);
    const LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, host.map.map (host.map.handle, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), atomInt, &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, host.map.map (host.map.handle, LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), atomInt, &minBlock },
        { LV2_OPTIONS_INSTANCE, 0, host.map.map (host.map.handle, LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), atomInt, &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, host.map.map (host.map.handle, LV2_PARAMETERS__sampleRate), sizeof (float), atomFloat, &rate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, NULL }
    };
    const LV2_Feature mapFeature = { LV2_URID__map, &host.map };
    const LV2_Feature unmapFeature = { LV2_URID__unmap, &host.unmap };
    const LV2_Feature optionsFeature = { LV2_OPTIONS__options, (void*) options };
    const LV2_Feature boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, NULL };
    const LV2_Feature* features[] = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, NULL };

    /* Control port settings go to the ports; everything else must name a writable parameter. */
    LilvNodes* writable = getWritable (&host);
    /* Runs parallel to host.settings: NULL means the setting goes to a control port, otherwise it
       is the property to set by patch:Set. The extra element avoids a request for zero bytes when
       there are no settings. */
    const LilvNode** parameterFor = (const LilvNode**) calloc (host.numSettings + 1, sizeof (LilvNode*));
    for (unsigned s = 0; s < host.numSettings; ++s)
    {
        /* Ports are tried first, so a name that fits both a control input and a parameter sets the
           port. */
        Port* port = findPort (&host, host.settings[s].name);
        if (port != NULL && port->kind == PORT_CONTROL && port->isInput)
            continue;
        parameterFor[s] = findParameter (&host, writable, host.settings[s].name);
        /* Names are checked before the output file is opened, so a misspelt one does not overwrite
           an existing result. */
        if (parameterFor[s] == NULL)
            fail ("no control port or parameter named", host.settings[s].name);
    }

    host.instance = lilv_plugin_instantiate (host.plugin, inInfo.samplerate, features);
    if (host.instance == NULL)
        fail ("the plug-in did not instantiate:", uri);

    Port* mainInputs[2] = { NULL, NULL };
    /* Unlike mainInputs, this array and the next start unset, and only the entries below their
       counters may be read. */
    Port* sidechainInputs[8];
    Port* outputs[8];
    int numMain = 0, numSide = 0, numOut = 0;
    Port* atomIn = NULL;
    for (uint32_t i = 0; i < host.numPorts; ++i)
    {
        Port* port = &host.ports[i];
        switch (port->kind)
        {
            case PORT_AUDIO:
                /* Every audio port gets a buffer, even one that finds no place in the lists below.
                   Such an input stays silent, and such an output is processed but not written to
                   the file. */
                port->audio = (float*) calloc (blockSize, sizeof (float));
                if (! port->isInput)
                {
                    if (numOut < 8)
                        outputs[numOut++] = port;
                }
                else if (port->isMainInput && numMain < 2)
                    mainInputs[numMain++] = port;
                else if (numSide < 8)
                    sidechainInputs[numSide++] = port;
                lilv_instance_connect_port (host.instance, i, port->audio);
                break;
            case PORT_CONTROL:
                lilv_instance_connect_port (host.instance, i, &port->value);
                break;
            case PORT_ATOM:
                port->atoms = (LV2_Atom_Sequence*) calloc (1, ATOM_BUFFER_BYTES);
                /* The first atom input is taken as the control port and is the one that receives
                   parameter settings. Other atom inputs get empty sequences. */
                if (port->isInput && atomIn == NULL)
                    atomIn = port;
                lilv_instance_connect_port (host.instance, i, port->atoms);
                break;
            case PORT_OTHER:
                lilv_instance_connect_port (host.instance, i, NULL);
                break;
        }
    }
    if (numMain == 0 || numOut == 0)
        fail ("the plug-in has no audio input or output", NULL);

    /* A saved state first, then the settings on top, as a host applies a session and then edits. */
    if (stateDir != NULL)
    {
        /* "/state.ttl" needs 10 characters and the terminator one more, so 16 extra bytes are
           enough. */
        char* path = (char*) malloc (strlen (stateDir) + 16);
        sprintf (path, "%s/state.ttl", stateDir);
        LilvState* state = lilv_state_new_from_file (host.world, &host.map, NULL, path);
        free (path);
        if (state == NULL)
            fail ("cannot read the state in", stateDir);
        /* Port values come back through setPortValue, while the plug-in's own data goes to its
           state interface. This happens before activation, so the first block already runs with
           the restored state. */
        lilv_state_restore (state, host.instance, setPortValue, &host, 0, features);
        lilv_state_free (state);
    }

    /* A preset the bundle lists, loaded as hosts load one: its port values and its state. */
    if (presetUri != NULL)
    {
        LilvNode* preset = lilv_new_uri (host.world, presetUri);
        /* Preset data often lies in a file of its own that is not read with the bundle's manifest,
           so it must be loaded before a state can be built from it. */
        lilv_world_load_resource (host.world, preset);
        LilvState* state = lilv_state_new_from_world (host.world, &host.map, preset);
        lilv_node_free (preset);
        if (state == NULL)
            fail ("no preset", presetUri);
        /* Comes after the saved state, so a port value found in both ends up as the preset has it. */
        lilv_state_restore (state, host.instance, setPortValue, &host, 0, features);
        lilv_state_free (state);
    }

    /* Comes last so that -c wins over state and preset. The lookup cannot fail, because a NULL
       entry was left only where a control input was found. Parameter settings wait for the first
       block. */
    for (unsigned s = 0; s < host.numSettings; ++s)
        if (parameterFor[s] == NULL)
            findPort (&host, host.settings[s].name)->value = host.settings[s].value;

    SF_INFO outInfo;
    memset (&outInfo, 0, sizeof (outInfo));
    outInfo.samplerate = inInfo.samplerate;
    outInfo.channels = numOut;
    /* Float samples keep peaks beyond full scale instead of clipping them. */
    outInfo.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* out = sf_open (outPath, SFM_WRITE, &outInfo);
    if (out == NULL)
        fail ("cannot write", outPath);

    /* Two samples a frame, the most that openInput lets through. Both input files can share the
       buffer, because readBlock copies the samples out before it returns. */
    float* scratch = (float*) calloc ((size_t) blockSize * 2, sizeof (float));
    float* interleaved = (float*) calloc ((size_t) blockSize * (size_t) numOut, sizeof (float));
    const LV2_URID chunkType = host.map.map (host.map.handle, LV2_ATOM__Chunk);
    const LV2_URID sequenceType = host.map.map (host.map.handle, LV2_ATOM__Sequence);
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &host.map);

    lilv_instance_activate (host.instance);
    bool firstBlock = true;
    /* The main input file sets the length. With 1000 frames and blocks of 512 the plug-in runs 512
       and then 488 frames. An empty file skips the loop, so parameter settings are then not sent. */
    for (sf_count_t position = 0; position < inInfo.frames;)
    {
        const uint32_t n = (uint32_t) ((inInfo.frames - position) < (sf_count_t) blockSize ? (inInfo.frames - position)
                                                                                           : (sf_count_t) blockSize);
        readBlock (in, inInfo.channels, scratch, mainInputs, numMain, n);
        /* A shorter sidechain file continues as silence and a longer one is cut off at the end of
           the main file. */
        readBlock (side, side ? sideInfo.channels : 1, scratch, sidechainInputs, numSide, n);

        for (uint32_t i = 0; i < host.numPorts; ++i)
        {
            Port* port = &host.ports[i];
            if (port->kind != PORT_ATOM)
                continue;
            if (port->isInput)
            {
                /* Input sequence: the parameter settings at frame 0 of the first block, then nothing. */
                lv2_atom_forge_set_buffer (&forge, (uint8_t*) port->atoms, ATOM_BUFFER_BYTES);
                LV2_Atom_Forge_Frame sequence;
                lv2_atom_forge_sequence_head (&forge, &sequence, 0);
                if (firstBlock && port == atomIn)
                {
                    for (unsigned s = 0; s < host.numSettings; ++s)
                    {
                        if (parameterFor[s] == NULL)
                            continue;
                        LV2_Atom_Forge_Frame object;
                        /* Each event starts with its time stamp, and the object must follow
                           directly. All settings share frame 0 and keep their command-line order,
                           so if a parameter is given twice the later value arrives last. */
                        lv2_atom_forge_frame_time (&forge, 0);
                        lv2_atom_forge_object (&forge, &object, 0, host.map.map (host.map.handle, LV2_PATCH__Set));
                        lv2_atom_forge_key (&forge, host.map.map (host.map.handle, LV2_PATCH__property));
                        lv2_atom_forge_urid (&forge, host.map.map (host.map.handle, lilv_node_as_uri (parameterFor[s])));
                        lv2_atom_forge_key (&forge, host.map.map (host.map.handle, LV2_PATCH__value));
                        lv2_atom_forge_float (&forge, host.settings[s].value);
                        /* Closes the object so that the next event is added to the sequence and
                           not to this object. */
                        lv2_atom_forge_pop (&forge, &object);
                    }
                }
                lv2_atom_forge_pop (&forge, &sequence);
                port->atoms->atom.type = sequenceType;
            }
            else
            {
                /* Output sequence: offer the whole buffer as an empty chunk. */
                port->atoms->atom.type = chunkType;
                /* On entry to run, the size tells the plug-in how much room follows the header:
                   65536 - 8 = 65528 bytes. The plug-in replaces type and size with its own
                   sequence, so both are set again for every block. */
                port->atoms->atom.size = ATOM_BUFFER_BYTES - sizeof (LV2_Atom);
            }
        }

        lilv_instance_run (host.instance, n);
        firstBlock = false;

        for (uint32_t s = 0; s < n; ++s)
            for (int c = 0; c < numOut; ++c)
                interleaved[s * (uint32_t) numOut + (uint32_t) c] = outputs[c]->audio[s];
        if (sf_writef_float (out, interleaved, n) != (sf_count_t) n)
            fail ("cannot write", outPath);
        position += n;
    }
    lilv_instance_deactivate (host.instance);

    /* Saved after the run, so the state can include parameters that reached the plug-in as events
       in the first block. The file name is the one that --state reads. */
    if (saveStateDir != NULL)
    {
        LilvState* state = lilv_state_new_from_instance (host.plugin, host.instance, &host.map, NULL, NULL, NULL,
                                                         saveStateDir, getPortValue, &host,
                                                         LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
        if (state == NULL
            || lilv_state_save (host.world, &host.map, &host.unmap, state, NULL, saveStateDir, "state.ttl") != 0)
            fail ("cannot save the state in", saveStateDir);
        lilv_state_free (state);
    }

    /* Closing can still write data and finish the header, so a failure here means an incomplete
       output file. */
    if (sf_close (out) != 0)
        fail ("cannot finish", outPath);
    sf_close (in);
    if (side != NULL)
        sf_close (side);

    /* The instance goes first, since it still holds pointers to the port buffers, the options and
       the URID map freed or left behind below. */
    lilv_instance_free (host.instance);
    lilv_nodes_free (writable);
    for (uint32_t i = 0; i < host.numPorts; ++i)
    {
        /* Ports of other kinds have NULL in these fields, which free ignores. */
        free (host.ports[i].audio);
        free (host.ports[i].atoms);
    }
    free (host.ports);
    free (parameterFor);
    free (host.settings);
    free (scratch);
    free (interleaved);
    for (uint32_t i = 0; i < host.table.count; ++i)
        free (host.table.uris[i]);
    free (host.table.uris);
    /* The world goes last, because the plug-in and the port symbols borrowed from it belong to it. */
    lilv_world_free (host.world);
    return 0;
}
