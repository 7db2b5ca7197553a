/*
 * Runs a local Python server in place of the store, and gives tests a fixture whose web client
 * talks to it. The constructor writes the store's data as JSON, starts the script and learns its
 * port from the first line it prints; control commands and the request log then go over HTTP to
 * that port. The data builders make the JSON the server starts from. The fixture points the shared
 * preferences at the server before it creates the client, and takes everything down in the
 * opposite direction.
 */
#include "support/StoreStandIn.h"

#include "settings/ZephrinPrefs.h"
#include "store/ZephrinWeb.h"
#include "support/MessageLoop.h"

#include <juce_cryptography/juce_cryptography.h>

namespace
{
    juce::File script()
    {
        return juce::File (ZEPHRIN_SOURCE_ROOT).getChildFile ("tools/store_standin.py");
    }

    // True only if the program started, ended within 60 seconds and returned 0. No output stream
    // is asked for, so nothing has to be read from it.
    bool runQuietly (const juce::StringArray& args)
    {
        juce::ChildProcess child;
        return child.start (args, 0) && child.waitForProcessToFinish (60000) && child.getExitCode() == 0;
    }
}

// The port is set only at the very end, once the script has reported it; each failure on the way
// returns early and leaves it as it was.
StoreStandIn::StoreStandIn (const juce::File& where, juce::var data, bool useTls)
    : folder (where), tls (useTls)
{
    folder.createDirectory();
    const auto dataFile = folder.getChildFile ("store-data.json");
    dataFile.replaceWithText (juce::JSON::toString (data));

    // Port 0 lets the system pick a free one, so test processes running side by side do not
    // collide; the number picked comes back in the script's output.
    juce::StringArray args { "python3", script().getFullPathName(), "--data", dataFile.getFullPathName(), "--port", "0" };

    if (tls)
    {
        // A self-signed certificate made afresh for this server. The address is also given as an
        // alternative name of type IP, because that is where clients look when they connect to an
        // address and not a host name.
        const auto cert = folder.getChildFile ("cert.pem"), key = folder.getChildFile ("key.pem");

        if (! runQuietly ({ "openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                            "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                            "-keyout", key.getFullPathName(), "-out", cert.getFullPathName() }))
            return;

        args.addArray ({ "--tls", cert.getFullPathName(), key.getFullPathName() });
    }

    if (! process.start (args, juce::ChildProcess::wantStdOut))
        return;

    // The pipe is read through a buffered stream that waits for a full request: one byte at a time.
    juce::String output;
    char c = 0;

    // Blocks until the script has printed a whole line. If it ends before that, the read returns
    // no byte and the constructor gives up.
    while (c != '\n')
    {
        if (process.readProcessOutput (&c, 1) != 1)
            return;

        // The step through uint8 keeps a byte above 127 from turning into a negative character.
        output += juce::String::charToString ((juce::juce_wchar) (juce::uint8) c);
    }

    // "PORT 40123" gives 40123; a different first line leaves the port unset.
    if (output.startsWith ("PORT "))
        port = output.fromFirstOccurrenceOf ("PORT ", false, false).getIntValue();
}

StoreStandIn::~StoreStandIn()
{
    process.kill();
}

juce::String StoreStandIn::baseURL() const
{
    return (tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + juce::String (port);
}

// Posts the body if there is one and otherwise makes a plain GET, then parses the reply as JSON.
// The result is void under TLS, when no connection is made and when the reply is not JSON, so
// callers have to accept a void value.
juce::var StoreStandIn::call (const juce::String& path, const juce::String& postBody)
{
    // The controls are always reached over plain http, so a test of TLS can still steer it.
    if (tls)
        return {};

    juce::URL url (baseURL() + path);

    if (postBody.isNotEmpty())
        url = url.withPOSTData (postBody);

    auto stream = url.createInputStream (juce::URL::InputStreamOptions (postBody.isNotEmpty() ? juce::URL::ParameterHandling::inPostData
                                                                                                : juce::URL::ParameterHandling::inAddress)
                                             .withConnectionTimeoutMs (10000));
    return stream != nullptr ? juce::JSON::parse (stream->readEntireStreamAsString()) : juce::var();
}

// A void reply has no "ok" property and so counts as false.
bool StoreStandIn::control (const juce::var& command)
{
    return (bool) call ("/__control", juce::JSON::toString (command, true)).getProperty ("ok", false);
}

juce::Array<juce::var> StoreStandIn::requests()
{
    juce::Array<juce::var> out;

    // The reply needs a name of its own: the array pointer below points into it and would dangle
    // after a temporary.
    const auto reply = call ("/__requests", {});

    if (auto* list = reply.getArray())
        out.addArray (*list);

    return out;
}

juce::Array<juce::var> StoreStandIn::requestsTo (const juce::String& path)
{
    juce::Array<juce::var> out;

    // The query is left out of the comparison, so a request for "/items?page=2" counts as one to
    // "/items".
    for (auto& r : requests())
        if (r["path"].toString().upToFirstOccurrenceOf ("?", false, false) == path)
            out.add (r);

    return out;
}

juce::var StoreStandIn::fault (const juce::String& path, std::initializer_list<std::pair<const char*, juce::var>> fields)
{
    // The var returned takes over the object through its reference count, so nobody deletes it by
    // hand.
    auto* object = new juce::DynamicObject();
    object->setProperty ("path", path);

    // Set after the path, so a field that is itself called "path" would replace it.
    for (auto& f : fields)
        object->setProperty (f.first, f.second);

    return juce::var (object);
}

ZephrinWeb::TZephWebVars anaSession()
{
    ZephrinWeb::TZephWebVars vars;
    // Name and token have to match the first user in defaultData; serveWithToken repeats the same
    // pair.
    vars.username = "ana@example.com";
    vars.accessToken = "tok-ana-1";
    return vars;
}

juce::var StoreStandIn::defaultData()
{
    // The client's credentials come from the default preferences, so the server's data agrees with
    // a client that keeps those defaults. They go into the JSON text unescaped and therefore must
    // not contain quotes or backslashes.
    const PrefSettings defaults;
    return juce::JSON::parse (R"({
        "client_id": ")" + defaults.StoreClientID + R"(",
        "client_secret": ")" + defaults.StoreClientSecret + R"(",
        "basic": ")" + defaults.StoreBasicAuthCode + R"(",
        "users": [
            { "email": "ana@example.com", "password": "secret-one", "token": "tok-ana-1",
              "id": 17, "name": "Ana Lind", "username": "ana", "allow_notifications": true,
              "roles": ["customer", "maker"],
              "manufacturers": [ { "id": 4, "name": "Lind Sound", "slug": "lind", "website": "https://lind.example" } ] },
            { "email": "ben@example.com", "password": "secret-two", "token": "tok-ben-2",
              "id": 18, "name": "Ben Ode", "username": "ben" }
        ],
        "tokens": {},
        "notifications": {
            "ana@example.com": [
                { "id": 101, "title": "New filter", "image_id": 5, "image_url": "https://img.example/5.png",
                  "link": "https://www.example.com/p/1", "manufacturer_id": 4, "has_read": false },
                { "id": 102, "title": "Sale", "image_id": 6, "image_url": "https://img.example/6.png",
                  "link": "https://www.example.com/p/2", "manufacturer_id": 4, "has_read": false }
            ]
        }
    })");
}

juce::var StoreStandIn::ownedModuleData (const juce::File& moduleFile)
{
    // The whole file is read so that the library entry can carry the SHA-256 of the very bytes
    // that the download entry points to.
    juce::MemoryBlock build;
    moduleFile.loadFileAsData (build);

    auto data = defaultData();
    data.getDynamicObject()->setProperty ("products", juce::JSON::parse (R"([
        {"id": 501, "name": "Source", "type": "modules", "package_name": "zephrintest", "class_name": "SourceModule",
         "base_price": "$1.00"}])"));
    data.getDynamicObject()->setProperty ("library", juce::JSON::parse (R"({"ana@example.com": [
        {"id": 501, "compatible_build": 2, "sha256": ")" + juce::SHA256 (build).toHexString() + R"("}]})"));
    // The download is keyed by the product's id as text; 501 has to stay the same in the product,
    // the library and here.
    auto* entry = new juce::DynamicObject();
    entry->setProperty ("file", moduleFile.getFullPathName());
    entry->setProperty ("filename", moduleFile.getFileName());
    auto* downloads = new juce::DynamicObject();
    downloads->setProperty ("501", juce::var (entry));
    data.getDynamicObject()->setProperty ("downloads", juce::var (downloads));
    return data;
}

// Builds a catalogue by arithmetic on the ids, so the same arguments always give the same
// products, prices and owned items.
juce::var StoreStandIn::libraryData (int count, int categories, int makers)
{
    auto data = defaultData();
    juce::Array<juce::var> products, owned;

    const auto product = [] (int id, const juce::String& name, const juce::String& type, const juce::String& category,
                             const juce::String& maker, int cents)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("id", id);
        object->setProperty ("name", name);
        object->setProperty ("type", type);
        object->setProperty ("category", category);
        object->setProperty ("manufacturer_name", maker);
        // The cents are padded to two digits: 0 becomes "$0.00" and 199 becomes "$1.99".
        object->setProperty ("base_price", "$" + juce::String (cents / 100) + "." + juce::String (cents % 100).paddedLeft ('0', 2));
        object->setProperty ("package_name", "com.library.p" + juce::String (id));
        object->setProperty ("class_name", "P" + juce::String (id));
        object->setProperty ("current_build", 1);
        return juce::var (object);
    };

    const char* const kinds[] = { "Osc", "Filter", "Delay", "Env", "Mixer" };

    for (int id = 1; id <= count; ++id)
    {
        // The lower bound avoids a division by zero. With 5 categories, id 5 falls in "Source" and
        // id 6 in "Category 2"; with 0 or 1, every product is in "Source".
        const auto index = id % juce::jmax (1, categories);
        const auto category = index == 0 ? juce::String ("Source") : "Category " + juce::String (index + 1);
        // Every third product is free. Id 61 costs 99 + 100 * 1 = 199 cents.
        const auto cents = id % 3 == 0 ? 0 : 99 + 100 * (id % 60);
        products.add (product (id, juce::String (kinds[id % 5]) + " " + juce::String (id), "modules", category,
                               "Maker " + juce::String (id % juce::jmax (1, makers) + 1), cents));

        // Ana owns every fourth product, so a count of 100 gives her 25, with the bundle still to
        // come.
        if (id % 4 == 0)
            owned.add (juce::JSON::parse ("{\"id\": " + juce::String (id) + ", \"compatible_build\": 1}"));
    }

    // Added only where the loop has not already used the id, which keeps ids unique: a count of
    // 155 adds just 157.
    for (int hidden : { 154, 157 })
        if (hidden > count)
            products.add (product (hidden, "Hidden " + juce::String (hidden), "modules", "Source", "Maker 1", 500));

    // Ids 900 and 901 are fixed, so the count has to stay below 900. The bundle holds products 1
    // and 2, which Ana does not own singly because neither id is a multiple of 4.
    auto bundle = product (900, "Starter Bundle", "bundles", "Source", "Maker 1", 2999);
    bundle.getDynamicObject()->setProperty ("products", juce::Array<juce::var> { 1, 2 });
    products.add (bundle);
    products.add (product (901, "Pad Presets", "presets", "Source", "Maker 2", 999));
    owned.add (juce::JSON::parse ("{\"id\": 900, \"compatible_build\": 1}"));

    auto* library = new juce::DynamicObject();
    library->setProperty ("ana@example.com", owned);
    data.getDynamicObject()->setProperty ("products", products);
    data.getDynamicObject()->setProperty ("library", juce::var (library));
    data.getDynamicObject()->setProperty ("page_size", 100);
    return data;
}

//==============================================================================
struct StoreStandInTest::Recorder : public juce::ActionListener
{
    // Refers to the fixture's own list, so the list can be cleared without making a new recorder.
    explicit Recorder (juce::StringArray& m) : messages (m) {}
    void actionListenerCallback (const juce::String& message) override  { messages.add (message); }
    juce::StringArray& messages;
};

// Defined here, where Recorder is a complete type, because destroying the pointer to it needs
// that.
StoreStandInTest::StoreStandInTest() = default;
StoreStandInTest::~StoreStandInTest() = default;

void StoreStandInTest::SetUp()
{
    TempFoldersTest::SetUp();
    // Messages posted before the message manager exists are dropped: make it first.
    juce::MessageManager::getInstance();
    ZephrinPrefs::addInstanceReference();
    // GoogleTest runs TearDown even after a fatal failure in SetUp; the flag makes it release only
    // a reference that was really taken.
    prefsHeld = true;
    store = std::make_unique<StoreStandIn> (home().getChildFile ("store"), StoreStandIn::defaultData());
    ASSERT_TRUE (store->isRunning()) << "the stand-in store did not start";

    auto& settings = ZephrinPrefs::get()->settings;
    settings.StoreServiceURL = store->baseURL();
    settings.StoreStagingServiceURL = store->baseURL();
    settings.StoreWebSiteURL = "https://www.example.com";
    settings.StoreStagingWebSiteURL = "https://staging.example.com";
    settings.StoreTimeoutMs = 2000;

    // Has to exist before restartClient, which registers it with the new client.
    recorder = std::make_unique<Recorder> (messages);
    restartClient();
}

void StoreStandInTest::restartClient()
{
    // The instance pointer is tested directly, since getInstance would create a client merely to
    // have it deleted.
    if (ZephrinWeb::mInstance != nullptr)
    {
        ZephrinWeb::mInstance->removeActionListener (recorder.get());
        ZephrinWeb::deleteInstance();
    }

    messages.clear();
    auto* client = ZephrinWeb::getInstance();
    // A new client takes its settings from the shared preferences, so an address set by
    // pointClientAt outlives a restart.
    client->ApplySettings (ZephrinPrefs::get()->settings);
    client->addActionListener (recorder.get());
}

void StoreStandInTest::TearDown()
{
    // The client goes first, while the recorder it may call and the server it talks to still
    // exist; the preferences and the temporary folders follow last.
    if (ZephrinWeb::mInstance != nullptr)
    {
        ZephrinWeb::mInstance->removeActionListener (recorder.get());
        ZephrinWeb::deleteInstance();
    }

    recorder.reset();
    store.reset();

    if (prefsHeld)
        ZephrinPrefs::releaseInstanceReference();

    TempFoldersTest::TearDown();
}

ZephrinWeb& StoreStandInTest::web()
{
    return *ZephrinWeb::getInstance();
}

void StoreStandInTest::pointClientAt (const juce::String& baseURL)
{
    auto& settings = ZephrinPrefs::get()->settings;
    settings.StoreServiceURL = baseURL;
    settings.StoreStagingServiceURL = baseURL;
    web().ApplySettings (settings);
}

void StoreStandInTest::serveWithToken (const juce::var& extraData)
{
    auto data = StoreStandIn::defaultData();

    // Each extra property replaces the whole top-level entry of that name: passing "users" drops
    // both default users instead of adding to them.
    if (auto* extra = extraData.getDynamicObject())
        for (auto& p : extra->getProperties())
            data.getDynamicObject()->setProperty (p.name, p.value);

    // The new server starts before the assignment destroys the old one, so it gets a folder of its
    // own for its data file. It also has another port, which is why the client is pointed at it
    // afterwards.
    store = std::make_unique<StoreStandIn> (home().getChildFile ("store2"), data);
    // A failure here leaves only this function; the calling test runs on unless it checks for it.
    ASSERT_TRUE (store->isRunning());
    pointClientAt (store->baseURL());

    ZephrinWeb::TZephWebVars vars;
    vars.username = "ana@example.com";
    vars.accessToken = "tok-ana-1";
    web().SetZephWebVars (vars);
}

juce::String StoreStandInTest::servedFile (const juce::String& name, const juce::MemoryBlock& bytes)
{
    const auto file = home().getChildFile ("served").getChildFile (name);
    file.getParentDirectory().createDirectory();
    file.replaceWithData (bytes.getData(), bytes.getSize());
    // The full path has the form that the "file" field of a download entry takes in
    // ownedModuleData.
    return file.getFullPathName();
}

bool StoreStandInTest::waitFor (std::function<bool()> condition, int timeoutMs)
{
    return pumpMessagesUntil (std::move (condition), timeoutMs);
}
