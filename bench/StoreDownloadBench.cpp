/*
 * Measures how long the store client takes to bring a catalog of owned modules to installed files,
 * and what the bare transfers cost. Both benchmarks share one local server process, which
 * BenchStore starts on first use after writing random build files, noting their checksums and
 * listing them in a JSON data file. The client benchmark fills the catalog with matching entries,
 * starts the download and runs the message loop until the arrivals are counted. The plain one
 * reads the same builds with the same token. If the server does not start, both skip with an
 * error.
 */
#include "BenchInstance.h"

#include "core/ZephrinConstants.h"
#include "settings/PrefSettings.h"
#include "store/Catalog.h"
#include "store/ZephrinWeb.h"

#include <benchmark/benchmark.h>

#include <juce_cryptography/juce_cryptography.h>

// Twenty owned modules of 1 MiB each, from the stand-in store to installed module files: the
// session's step (prepare call, then the pool's slots), each build checked against its checksum
// and written beside and renamed into place, each arrival announced. Beside it, one plain read of
// the same twenty builds from the same store, one after the other: what the server and the
// connection cost alone.

namespace
{
constexpr int numModules = 20;
constexpr int moduleBytes = 1 << 20;
// Has to be the same in three places: the user record given to the server, the client's access
// token and the bearer header of the plain read.
const juce::String token ("tok-bench");

// Gives "801" to "820" for the indexes 0 to 19; file names, catalog entries and URLs are all built
// from it.
juce::String productId (int i)  { return juce::String (801 + i); }

/** The stand-in store (tools/store_standin.py) serving the twenty builds, started once. */
class BenchStore
{
public:
    static BenchStore& get()
    {
        // Built on the first call and destroyed at process exit, which is when the server process
        // is killed.
        static BenchStore store;
        return store;
    }

    // The port stays 0 when the process could not be started, its output ended early or its first
    // line was not a port line.
    bool running() const noexcept  { return port > 0; }
    juce::String baseURL() const   { return "http://127.0.0.1:" + juce::String (port); }

    juce::String downloadURL (int i) const  { return baseURL() + "/api/products/" + productId (i) + "/builds/1/download"; }

    // SHA-256 of each build in hex, at the same index that productId takes; the catalog entries
    // rely on that order.
    juce::StringArray sums;

    ~BenchStore()  { process.kill(); }

private:
    BenchStore()
    {
        BenchInstance::prepareProcess();
        const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("bench-store");
        folder.createDirectory();

        auto* downloads = new juce::DynamicObject();
        // A fixed seed gives the same bytes, and so the same checksums, in every run.
        juce::Random random (57);

        for (int i = 0; i < numModules; ++i)
        {
            juce::MemoryBlock bytes ((size_t) moduleBytes);
            random.fillBitsRandomly (bytes.getData(), bytes.getSize());
            const auto file = folder.getChildFile (productId (i) + ".module");
            file.replaceWithData (bytes.getData(), bytes.getSize());
            sums.add (juce::SHA256 (bytes).toHexString());

            auto* entry = new juce::DynamicObject();
            entry->setProperty ("file", file.getFullPathName());
            entry->setProperty ("filename", productId (i) + ".module");
            // The var takes a counted reference to the entry, so nothing has to delete it.
            downloads->setProperty (productId (i), juce::var (entry));
        }

        auto data = juce::JSON::parse (R"({"users": [{"email": "bench@example.com", "password": "-", "token": ")" + token + R"("}]})");
        data.getDynamicObject()->setProperty ("downloads", juce::var (downloads));
        const auto dataFile = folder.getChildFile ("store-data.json");
        dataFile.replaceWithText (juce::JSON::toString (data));

        if (! process.start (juce::StringArray { "python3", ZEPHRIN_STORE_STANDIN, "--data", dataFile.getFullPathName(), "--port", "0" },
                             juce::ChildProcess::wantStdOut))
            return;

        // "PORT n" and a line end; read byte by byte, as the pipe's stream waits for whole requests.
        juce::String line;

        for (char c = 0; c != '\n';)
        {
            // Anything but one byte read means that the output has ended, so the constructor
            // leaves with the port still 0.
            if (process.readProcessOutput (&c, 1) != 1)
                return;

            // The cast through uint8 keeps a byte of 0x80 or more from turning into a negative
            // character.
            line += juce::String::charToString ((juce::juce_wchar) (juce::uint8) c);
        }

        if (line.startsWith ("PORT "))
            port = line.fromFirstOccurrenceOf ("PORT ", false, false).getIntValue();
    }

    juce::ChildProcess process;
    int port = 0;
};

struct ArrivalCounter : public juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override
    {
        // Compares only the start, so text after the tag does not matter.
        if (message.startsWith (ZM_PRODUCT_DOWNLOADED))
            ++arrived;
    }

    int arrived = 0;
};

/** Runs the message loop until the condition holds; false after a minute. */
template <typename Condition>
bool pumpUntil (Condition condition)
{
    const auto end = juce::Time::getMillisecondCounter() + 60000;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        // One millisecond per turn keeps the condition checked often; a longer turn would add its
        // idle rest to the measured time.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    return true;
}

void StoreDownload_TwentyOwnedModulesToInstalled (benchmark::State& state)
{
    auto& store = BenchStore::get();

    if (! store.running())
    {
        state.SkipWithError ("the stand-in store did not start");
        return;
    }

    auto* web = ZephrinWeb::getInstance();
    PrefSettings settings;
    settings.StoreServiceURL = store.baseURL();
    settings.StoreStagingServiceURL = store.baseURL();
    settings.StoreTimeoutMs = 20000;
    web->ApplySettings (settings);
    ZephrinWeb::TZephWebVars vars;
    vars.username = "bench@example.com";
    vars.accessToken = token;
    web->SetZephWebVars (vars);

    auto& catalog = *web->catalog;
    ArrivalCounter counter;
    web->addActionListener (&counter);
    bool failed = false;

    for (auto _ : state)
    {
        state.PauseTiming();
        {
            // Owned and not installed, as after a log-in on a new computer.
            const juce::ScopedLock sl (catalog.lock);
            // Emptied before each iteration, so entries marked by the previous one do not remain.
            // The lock is released at the end of this block, before the download starts.
            catalog.items.clear();

            for (int i = 0; i < numModules; ++i)
            {
                TCatItem item;
                item.productID = productId (i);
                item.name = "Bench " + productId (i);
                item.productType = "modules";
                // Decides the installed file's name: "benchmark/Module801" is looked for below as
                // "benchmark.Module801.module".
                item.fullyQualifiedPackage = "benchmark/Module" + productId (i);
                item.bOwnedByUser = true;
                // The same build number as in the path that downloadURL makes.
                item.compatibleBuild = 1;
                item.buildSha256 = store.sums[i];
                catalog.items.add (item);
            }
        }
        counter.arrived = 0;
        state.ResumeTiming();

        catalog.DownloadAllPurchasedProducts (false);

        if (! pumpUntil ([&counter] { return counter.arrived >= numModules; }))
        {
            failed = true;
            // Leaves the loop rather than the function, so that the listener is still removed and
            // the client released.
            break;
        }
    }

    // The counter lives on this stack frame, so it must be unregistered before the function
    // returns.
    web->removeActionListener (&counter);

    // A missing file has size 0 and so counts as a failure too; the first mismatch ends the loop.
    for (int i = 0; i < numModules && ! failed; ++i)
        failed = catalog.moduleFolder.getChildFile ("benchmark.Module" + productId (i) + ".module").getSize() != moduleBytes;

    // Its thread goes with it, unless an interface still counts on it; a later benchmark makes a fresh client.
    if (ZephrinWeb::refCount == 0)
        ZephrinWeb::deleteInstance();

    if (failed)
        state.SkipWithError ("not every module arrived installed");

    // The cast comes first so that the product is 64 bits wide: one iteration is 20,971,520 bytes,
    // and 103 of them would already exceed a 32-bit int.
    state.SetBytesProcessed ((int64_t) state.iterations() * numModules * moduleBytes);
}

void StoreDownload_PlainReadOfTheSameBytes (benchmark::State& state)
{
    auto& store = BenchStore::get();

    if (! store.running())
    {
        state.SkipWithError ("the stand-in store did not start");
        return;
    }

    for (auto _ : state)
    {
        for (int i = 0; i < numModules; ++i)
        {
            auto stream = juce::URL (store.downloadURL (i))
                              .createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                                      .withExtraHeaders ("Authorization: Bearer " + token)
                                                      .withConnectionTimeoutMs (20000));
            juce::MemoryBlock bytes;

            // A short read counts as a failure, or a cut transfer would pass for a fast one.
            if (stream == nullptr || stream->readIntoMemoryBlock (bytes) != (size_t) moduleBytes)
            {
                state.SkipWithError ("a build could not be read");
                // Can return at once, as this benchmark has registered nothing that needs undoing.
                return;
            }

            benchmark::DoNotOptimize (bytes.getData());
        }
    }

    state.SetBytesProcessed ((int64_t) state.iterations() * numModules * moduleBytes);
}
} // namespace

// Wall-clock time, as the work is mostly waiting and runs partly outside this thread, which its
// CPU time would not show.
BENCHMARK (StoreDownload_TwentyOwnedModulesToInstalled)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (StoreDownload_PlainReadOfTheSameBytes)->Unit (benchmark::kMillisecond)->UseRealTime();
