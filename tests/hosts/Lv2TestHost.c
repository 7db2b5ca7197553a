/* A small LV2 host in plain C, as hosts without JUCE are: it loads a bundle's library, creates
   instances, runs them and checks what a plug-in must leave alone in its host.

   lv2_test_host signals BUNDLE   installs handlers, creates an instance, checks the handlers
                                  are still its own and that SIGINT reaches its handler
   lv2_test_host crash BUNDLE     creates an instance, then faults in its own code
   lv2_test_host reload BUNDLE STATE ROUNDS
                                  per round: loads the library, creates an instance with the
                                  state (a patch), checks that input 1 comes out of output 1,
                                  destroys it and unloads the library
   lv2_test_host save BUNDLE STATE OUT
                                  creates an instance with the state, runs it until output 2
                                  sounds (the patch is playing), then asks for its state from
                                  this thread and writes it to OUT

   Exit code 0 when every check held; messages go to standard error. */

/* dladdr */
#define _GNU_SOURCE

#include <lv2/core/lv2.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>
#include <math.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>

/* Runs one LV2 plug-in through one of four scenarios that main picks from the first argument, and
   reports the outcome as an exit code. All four go through openInstance, which loads,
   instantiates, connects and activates, and then through runBlock, which drives the plug-in with a
   sine held in buffers inside Instance. URIs are numbered in one table for the whole process. For
   reload and save, readStateFile fills stateText first, then restoreFileState sets stateKey and
   lets the plug-in fetch the text through retrieveState; storeState copies what a save hands back
   into savedText. Both poll block by block with pauses, because the plug-in applies a state on a
   thread of its own. */
enum { blockLength = 512, audioInputs = 4, audioOutputs = 8, atomPortSize = 32768 };
/* Port numbers must match the plug-in's own layout: audio inputs take 0 to 3 and audio outputs 4
   to 11, so the first port after the audio is 4 + 8 = 12. */
enum { eventInputPort = 12, eventOutputPort = 13, latencyPort = 14, freeWheelingPort = 15, enabledPort = 16 };

/* ---- URIs ---------------------------------------------------------------------------------- */

static char* uris[256];
/* Count of filled slots in uris. Entries are not removed, so a number handed out in one reload
   round still means the same URI in the next. */
static unsigned uriCount = 0;

/* Finds the URI by linear search or appends it, and returns its slot plus one, since LV2 reserves
   0 for "no URID": the first URI gets 1, the second 2. With all 256 slots taken, a new URI gets 0
   while known ones still resolve. */
static LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri)
{
    (void) handle;

    for (unsigned i = 0; i < uriCount; ++i)
        if (strcmp (uris[i], uri) == 0)
            return i + 1;

    if (uriCount == sizeof (uris) / sizeof (uris[0]))
        return 0;

    /* The table needs its own copy, because callers may pass a temporary buffer, as
       restoreFileState does with keyUri. */
    uris[uriCount] = strdup (uri);
    return ++uriCount;
}

/* ---- One instance -------------------------------------------------------------------------- */

typedef struct
{
    /* Stays open after closeInstance; runReload closes it itself in order to test the unloading. */
    void* library;
    const LV2_Descriptor* descriptor;
    /* Non-null exactly while there is an instance to clean up; closeInstance relies on this. */
    LV2_Handle handle;
    /* The plug-in is given the addresses of these buffers and of the control values below, so the
       struct must stay in place while the handle is live. The runners keep it static, which also
       keeps its large arrays off the stack. */
    float inputs[audioInputs][blockLength];
    float outputs[audioOutputs][blockLength];
    /* Declared as 64-bit words because LV2 atoms need 8-byte alignment: 32768 / 8 = 4096 words. */
    uint64_t eventIn[atomPortSize / 8];
    uint64_t eventOut[atomPortSize / 8];
    float latency, freeWheeling, enabled;
} Instance;

/* Static, so that the map feature's data outlives openInstance and the plug-in can go on mapping
   URIs later. */
static LV2_URID_Map uridMap = { NULL, mapUri };

/* Returns 1 with an activated instance ready for runBlock, or 0 after printing the reason. A
   failure leaves handle null, provided the struct was zeroed beforehand, so closeInstance can
   follow either result. */
static int openInstance (Instance* instance, const char* bundle)
{
    char path[4096];
    const char* name = strrchr (bundle, '/');
    char stem[256];

    /* The library name is derived from the bundle's folder name: "/tmp/Foo.lv2" gives the stem
       "Foo" and the path "/tmp/Foo.lv2/libFoo.so". The bundle path must not end in a slash, which
       would leave the stem empty. */
    snprintf (stem, sizeof stem, "%s", name != NULL ? name + 1 : bundle);
    char* dot = strstr (stem, ".lv2");
    if (dot != NULL)
        *dot = 0;

    snprintf (path, sizeof path, "%s/lib%s.so", bundle, stem);
    /* RTLD_NOW makes unresolved symbols fail here, where they are reported, rather than at a first
       call in the middle of a run. RTLD_LOCAL keeps the plug-in's symbols from being used to
       resolve those of libraries loaded later. */
    instance->library = dlopen (path, RTLD_NOW | RTLD_LOCAL);

    if (instance->library == NULL)
    {
        fprintf (stderr, "cannot load %s: %s\n", path, dlerror());
        return 0;
    }

    LV2_Descriptor_Function entry = (LV2_Descriptor_Function) dlsym (instance->library, "lv2_descriptor");

    /* Index 0 asks for the first plug-in in the library; others in the same bundle are not looked
       at. */
    if (entry == NULL || (instance->descriptor = entry (0)) == NULL)
    {
        fprintf (stderr, "no descriptor in %s\n", path);
        return 0;
    }

    /* The options and the value they point to live on this stack frame, so they are valid during
       instantiate but not after this function returns. The all-zero entry ends the array. */
    const int32_t maxBlock = blockLength;
    LV2_Options_Option options[] =
    {
        { LV2_OPTIONS_INSTANCE, 0, mapUri (NULL, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
          mapUri (NULL, LV2_ATOM__Int), &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, NULL }
    };
    const LV2_Feature mapFeature = { LV2_URID__map, &uridMap };
    const LV2_Feature boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, NULL };
    const LV2_Feature optionsFeature = { LV2_OPTIONS__options, options };
    /* LV2 finds the end of the feature list by its NULL entry. */
    const LV2_Feature* features[] = { &mapFeature, &boundedFeature, &optionsFeature, NULL };

    instance->handle = instance->descriptor->instantiate (instance->descriptor, 48000.0, bundle, features);

    if (instance->handle == NULL)
    {
        fprintf (stderr, "the plug-in refused to instantiate\n");
        return 0;
    }

    /* Every port is connected before activate and the first run, as the plug-in reads and writes
       through these pointers. */
    for (uint32_t port = 0; port < audioInputs; ++port)
        instance->descriptor->connect_port (instance->handle, port, instance->inputs[port]);

    for (uint32_t port = 0; port < audioOutputs; ++port)
        instance->descriptor->connect_port (instance->handle, audioInputs + port, instance->outputs[port]);

    /* Set before the first block: zeroed memory would present the plug-in as disabled. */
    instance->enabled = 1.0f;
    instance->descriptor->connect_port (instance->handle, eventInputPort, instance->eventIn);
    instance->descriptor->connect_port (instance->handle, eventOutputPort, instance->eventOut);
    instance->descriptor->connect_port (instance->handle, latencyPort, &instance->latency);
    instance->descriptor->connect_port (instance->handle, freeWheelingPort, &instance->freeWheeling);
    instance->descriptor->connect_port (instance->handle, enabledPort, &instance->enabled);

    if (instance->descriptor->activate != NULL)
        instance->descriptor->activate (instance->handle);

    return 1;
}

/* Prepares the event ports, fills the inputs and runs one block of 512 frames. The caller owns
   phase, a running sample count: it leaves the first block at 512, so the sine continues without a
   jump at the block border. */
static void runBlock (Instance* instance, double* phase)
{
    LV2_Atom_Sequence* in = (LV2_Atom_Sequence*) instance->eventIn;
    in->atom.type = mapUri (NULL, LV2_ATOM__Sequence);
    /* An atom's size leaves out its own header, so a sequence with just its body and no events is
       an empty one. */
    in->atom.size = sizeof (LV2_Atom_Sequence_Body);
    in->body.unit = 0;
    in->body.pad = 0;

    LV2_Atom_Sequence* out = (LV2_Atom_Sequence*) instance->eventOut;
    out->atom.type = 0;
    /* Before the run, the size of an output atom tells the plug-in how much room it has: 32768
       minus the 8-byte header is 32760. The plug-in overwrites it with its result, so it is set
       again for every block. */
    out->atom.size = atomPortSize - sizeof (LV2_Atom);

    for (int i = 0; i < blockLength; ++i, *phase += 1.0)
    {
        /* Peaks at 0.125, which is above the 0.1 that passesInputOne asks for. The other inputs
           are silent, so a match on output 1 can't come from them. */
        instance->inputs[0][i] = (float) (0.125 * sin (2.0 * M_PI * 440.0 * *phase / 48000.0));

        for (int channel = 1; channel < audioInputs; ++channel)
            instance->inputs[channel][i] = 0.0f;
    }

    instance->descriptor->run (instance->handle, blockLength);
}

/* Deactivates before cleaning up, the order LV2 requires. Clearing the handle makes a second call
   do nothing, as does a call after a failed openInstance. The descriptor is left set, and
   runReload still uses it to locate the library. */
static void closeInstance (Instance* instance)
{
    if (instance->handle != NULL)
    {
        if (instance->descriptor->deactivate != NULL)
            instance->descriptor->deactivate (instance->handle);

        instance->descriptor->cleanup (instance->handle);
        instance->handle = NULL;
    }
}

/* Splits the time into seconds and nanoseconds, as tv_nsec must stay below one second: 1500
   becomes 1 s and 500000000 ns. */
static void sleepMs (int ms)
{
    struct timespec t = { ms / 1000, (long) (ms % 1000) * 1000000L };
    nanosleep (&t, NULL);
}

/* ---- signals ------------------------------------------------------------------------------- */

static volatile sig_atomic_t interrupted = 0;

static void onInterrupt (int s)      { (void) s; interrupted = 1; }
static void onOtherSignal (int s)    { (void) s; }
static void onInfoSignal (int s, siginfo_t* i, void* c)  { (void) s; (void) i; (void) c; }

/* hostSignalNames runs parallel to this array: an entry added or moved here needs the same change
   there, or messages name the wrong signal. */
static const int hostSignals[] = { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR2, SIGXFSZ };
static const char* const hostSignalNames[] = { "SIGINT", "SIGTERM", "SIGHUP", "SIGQUIT", "SIGPIPE", "SIGUSR2", "SIGXFSZ" };
enum { hostSignalCount = sizeof (hostSignals) / sizeof (hostSignals[0]) };

/* Installs the host's handlers, opens the plug-in, then compares the signal state with what it
   was. Once ok turns 0 the later checks are skipped, but control still reaches closeInstance. */
static int runSignals (const char* bundle)
{
    struct sigaction installed[hostSignalCount];

    for (int i = 0; i < hostSignalCount; ++i)
    {
        struct sigaction action;
        memset (&action, 0, sizeof action);
        sigemptyset (&action.sa_mask);

        /* One of them the way modern hosts install them, with the extended signature. */
        if (hostSignals[i] == SIGTERM)
        {
            action.sa_flags = SA_SIGINFO;
            action.sa_sigaction = onInfoSignal;
        }
        else
        {
            action.sa_handler = hostSignals[i] == SIGINT ? onInterrupt : onOtherSignal;
        }

        sigaction (hostSignals[i], &action, NULL);
        /* Reads the action back from the system, so that the later comparison is between two
           answers of the same call. */
        sigaction (hostSignals[i], NULL, &installed[i]);
    }

    /* The runtime needs a suspend signal of its own once the host keeps SIGUSR2. */
    int freeBefore[SIGRTMAX + 1];

    /* Notes which real-time signals are unclaimed before the plug-in loads. The array is indexed
       by signal number; entries below SIGRTMIN stay unset and are not read. */
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
    {
        struct sigaction action;
        sigaction (s, NULL, &action);
        freeBefore[s] = ! (action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_DFL;
    }

    static Instance instance;
    int ok = openInstance (&instance, bundle);
    double phase = 0.0;

    /* A few blocks first, so that handlers replaced during processing are noticed as well as those
       replaced while loading. */
    for (int block = 0; ok && block < 4; ++block)
        runBlock (&instance, &phase);

    int taken = 0;

    for (int s = SIGRTMIN; ok && s <= SIGRTMAX; ++s)
    {
        struct sigaction action;
        sigaction (s, NULL, &action);

        /* Counts a signal only if it was at its default before and now has an extended handler;
           one that was already in use beforehand does not count. */
        if (freeBefore[s] && (action.sa_flags & SA_SIGINFO))
            ++taken;
    }

    if (ok && taken != 1)
    {
        fprintf (stderr, "the runtime took %d free real-time signals for suspending threads, not 1\n", taken);
        ok = 0;
    }

    /* Checked after the instance is up, so a setting made for the runtime's start must be gone
       again by now. The variable must also be absent from the environment this program is started
       in. */
    if (ok && getenv ("_JAVA_SR_SIGNUM") != NULL)
    {
        fprintf (stderr, "the host's environment keeps the runtime's signal setting\n");
        ok = 0;
    }

    for (int i = 0; ok && i < hostSignalCount; ++i)
    {
        struct sigaction now;
        sigaction (hostSignals[i], NULL, &now);

        /* SA_SIGINFO says which of the two handler fields is in use, so the flag has to agree
           before the matching pointer is compared. */
        const int same = (installed[i].sa_flags & SA_SIGINFO)
                             ? (now.sa_flags & SA_SIGINFO) && now.sa_sigaction == installed[i].sa_sigaction
                             : ! (now.sa_flags & SA_SIGINFO) && now.sa_handler == installed[i].sa_handler;

        if (! same)
        {
            fprintf (stderr, "the handler of %s was replaced\n", hostSignalNames[i]);
            ok = 0;
        }
    }

    if (ok)
    {
        /* An unchanged table entry doesn't show that delivery works, so one signal is really sent.
           raise returns only after the handler has run, so the flag can be read straight away. */
        raise (SIGINT);

        if (! interrupted)
        {
            fprintf (stderr, "SIGINT did not reach the host's handler\n");
            ok = 0;
        }
    }

    closeInstance (&instance);
    return ok ? 0 : 1;
}

/* ---- crash --------------------------------------------------------------------------------- */

static int runCrash (const char* bundle)
{
    /* No core file for the test to clear away. */
    const struct rlimit noCore = { 0, 0 };
    setrlimit (RLIMIT_CORE, &noCore);

    static Instance instance;

    if (! openInstance (&instance, bundle))
        return 1;

    double phase = 0.0;
    runBlock (&instance, &phase);

    /* A fault of the host's own, raised rather than made: sanitized builds would report a bad
       store themselves and end the program before any signal. */
    fprintf (stderr, "crashing\n");
    /* Success here is death by signal, not an exit code. The return below is reached if a handler
       returns instead, and gives the same 1 as a failed open. */
    raise (SIGSEGV);
    return 1;
}

/* ---- reload -------------------------------------------------------------------------------- */

static char* stateText = NULL;
/* URID of the state property, set by restoreFileState; retrieveState and storeState answer to this
   key alone. */
static LV2_URID stateKey = 0;

/* Called by the plug-in during restore. The reported size includes the terminating zero, so a text
   of 3 characters gives 4. The returned pointer is still the host's; the plug-in must not free it. */
static const void* retrieveState (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
{
    (void) handle;

    if (key != stateKey || stateText == NULL)
        return NULL;

    *size = strlen (stateText) + 1;
    *type = mapUri (NULL, LV2_ATOM__String);
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    return stateText;
}

/* Loads the file into stateText, which stays allocated because every reload round restores from
   it. Returns 0 when the file can't be opened. Trailing newlines are dropped, so "abc\n" reaches
   the plug-in as "abc". */
static int readStateFile (const char* path)
{
    FILE* file = fopen (path, "rb");

    if (file == NULL)
        return 0;

    fseek (file, 0, SEEK_END);
    const long length = ftell (file);
    fseek (file, 0, SEEK_SET);
    stateText = calloc ((size_t) length + 1, 1);
    const size_t read = fread (stateText, 1, (size_t) length, file);
    fclose (file);
    stateText[read] = 0;

    while (read > 0 && (stateText[strlen (stateText) - 1] == '\n'))
        stateText[strlen (stateText) - 1] = 0;

    return 1;
}

/* Runs blocks until one passes unchanged, giving up after 2000 tries with 10 ms pauses, so after
   at least 20 seconds. */
static int passesInputOne (Instance* instance)
{
    double phase = 0.0;

    /* The plug-in loads a state on its message thread, a little later. */
    for (int attempt = 0; attempt < 2000; ++attempt)
    {
        runBlock (instance, &phase);

        float difference = 0.0f, level = 0.0f;

        for (int i = 0; i < blockLength; ++i)
        {
            /* Keeps the worst sample of the block, and the test below wants exactly zero: a slight
               gain change or a delay of one sample makes the attempt fail. */
            difference = fmaxf (difference, fabsf (instance->outputs[0][i] - instance->inputs[0][i]));
            level = fmaxf (level, fabsf (instance->outputs[0][i]));
        }

        if (level > 0.1f && difference == 0.0f)
            return 1;

        sleepMs (10);
    }

    return 0;
}

/* The instance's state interface with the state read from the file restored through it; NULL
   when the plug-in has none or refuses the state. */
static const LV2_State_Interface* restoreFileState (Instance* instance)
{
    const LV2_State_Interface* state = instance->descriptor->extension_data != NULL
                                           ? instance->descriptor->extension_data (LV2_STATE__interface)
                                           : NULL;
    char keyUri[1024];
    snprintf (keyUri, sizeof keyUri, "%s:StateString", instance->descriptor->URI);
    /* Must come before restore, which calls retrieveState while it runs; with the key still unset
       the text would not be handed over. */
    stateKey = mapUri (NULL, keyUri);

    if (state == NULL || state->restore (instance->handle, retrieveState, NULL, 0, NULL) != LV2_STATE_SUCCESS)
        return NULL;

    return state;
}

/* A failed round ends the run at once with 1. With rounds at 0, which is also what atoi gives for
   text that is no number, nothing is loaded and the result is 0. */
static int runReload (const char* bundle, const char* statePath, int rounds)
{
    if (! readStateFile (statePath))
    {
        fprintf (stderr, "cannot read %s\n", statePath);
        return 1;
    }

    for (int round = 1; round <= rounds; ++round)
    {
        static Instance instance;
        /* The static struct still holds the previous round's audio and pointers into a library
           that is no longer loaded. */
        memset (&instance, 0, sizeof instance);

        if (! openInstance (&instance, bundle))
            return 1;

        if (restoreFileState (&instance) == NULL)
        {
            fprintf (stderr, "round %d: the state was refused\n", round);
            return 1;
        }

        if (! passesInputOne (&instance))
        {
            fprintf (stderr, "round %d: input 1 never came out of output 1\n", round);
            return 1;
        }

        closeInstance (&instance);

        char path[4096];
        Dl_info info;
        /* Looks up the library's file by an address inside it, which works only while it is still
           loaded, hence before dlclose. The name is copied because it belongs to the loader's
           record of that library. */
        if (dladdr ((const void*) instance.descriptor, &info) == 0 || info.dli_fname == NULL)
            return 1;

        snprintf (path, sizeof path, "%s", info.dli_fname);
        dlclose (instance.library);

        /* RTLD_NOLOAD loads nothing: it yields a handle only if the library is still in memory, so
           NULL is the wanted answer. */
        if (dlopen (path, RTLD_NOW | RTLD_NOLOAD) != NULL)
        {
            fprintf (stderr, "round %d: the library stayed loaded after its last instance\n", round);
            return 1;
        }

        fprintf (stderr, "round %d: passed audio and unloaded\n", round);
    }

    return 0;
}

/* ---- save --------------------------------------------------------------------------------- */

static char* savedText = NULL;

/* Called by the plug-in during save. The value is copied because it need not outlive the call, and
   the extra zeroed byte ends the text even if size didn't count a terminator. An earlier save's
   copy is freed first, as runSave may ask more than once. */
static LV2_State_Status storeState (LV2_State_Handle handle, uint32_t key, const void* value, size_t size,
                                    uint32_t type, uint32_t flags)
{
    (void) handle; (void) type; (void) flags;

    if (key != stateKey || value == NULL)
        return LV2_STATE_ERR_NO_PROPERTY;

    free (savedText);
    savedText = calloc (size + 1, 1);
    memcpy (savedText, value, size);
    return LV2_STATE_SUCCESS;
}

static int runSave (const char* bundle, const char* statePath, const char* outPath)
{
    if (! readStateFile (statePath))
    {
        fprintf (stderr, "cannot read %s\n", statePath);
        return 1;
    }

    static Instance instance;

    if (! openInstance (&instance, bundle))
        return 1;

    const LV2_State_Interface* state = restoreFileState (&instance);

    if (state == NULL)
    {
        fprintf (stderr, "the state was refused\n");
        return 1;
    }

    /* The plug-in restores on its own message thread; this thread asks as a host's would. */
    double phase = 0.0;

    /* Up to 3000 tries with 10 ms pauses, so it gives up after at least 30 seconds. */
    for (int attempt = 0; attempt < 3000; ++attempt)
    {
        runBlock (&instance, &phase);

        float level = 0.0f;

        for (int i = 0; i < blockLength; ++i)
            level = fmaxf (level, fabsf (instance.outputs[2][i]));

        /* The order matters: the plug-in isn't asked to save until the output is audible, and
           savedText is checked last because a save can report success without having stored this
           key. If any part fails, the next block tries again. */
        if (level > 0.001f && state->save (instance.handle, storeState, NULL, 0, NULL) == LV2_STATE_SUCCESS
            && savedText != NULL)
        {
            FILE* out = fopen (outPath, "wb");

            if (out == NULL)
                return 1;

            fputs (savedText, out);
            fclose (out);
            closeInstance (&instance);
            fprintf (stderr, "saved after %d blocks\n", attempt + 1);
            return 0;
        }

        sleepMs (10);
    }

    fprintf (stderr, "the plug-in never handed back the state\n");
    return 1;
}

/* Exit code 2 means wrong usage, which keeps it apart from the 1 of a failed check. The argument
   counts include the program name, so reload with its three operands needs 5; extra arguments are
   ignored. */
int main (int argc, char** argv)
{
    if (argc >= 3 && strcmp (argv[1], "signals") == 0)
        return runSignals (argv[2]);

    if (argc >= 3 && strcmp (argv[1], "crash") == 0)
        return runCrash (argv[2]);

    if (argc >= 5 && strcmp (argv[1], "reload") == 0)
        return runReload (argv[2], argv[3], atoi (argv[4]));

    if (argc >= 5 && strcmp (argv[1], "save") == 0)
        return runSave (argv[2], argv[3], argv[4]);

    fprintf (stderr, "usage: %s signals|crash BUNDLE, reload BUNDLE STATE ROUNDS, or save BUNDLE STATE OUT\n", argv[0]);
    return 2;
}
