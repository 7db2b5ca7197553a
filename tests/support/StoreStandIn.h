#pragma once

#include "store/ZephrinWeb.h"
#include "support/TestFolders.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <memory>

/** The stand-in store (tools/store_standin.py) on an ephemeral port of 127.0.0.1, for its life. */
class StoreStandIn
{
public:
    /** Starts the server with the data (JSON object); with tls it serves https with a
        self-signed certificate made for it. */
    StoreStandIn (const juce::File& folder, juce::var data, bool tls = false);
    ~StoreStandIn();

    bool isRunning() const noexcept   { return port > 0; }
    int getPort() const noexcept      { return port; }

    /** http://127.0.0.1:port, or https:// with tls. */
    juce::String baseURL() const;

    /** Sets a fault or changes the data (see the script's controls); whether it was taken. */
    bool control (const juce::var& command);

    /** The requests served so far, first first, each with method, path, headers and body. */
    juce::Array<juce::var> requests();

    /** The requests whose path (without query) equals the text. */
    juce::Array<juce::var> requestsTo (const juce::String& path);

    /** A fault command for the path with the given fields (see the script's controls). */
    static juce::var fault (const juce::String& path, std::initializer_list<std::pair<const char*, juce::var>> fields);

    /** Two users ("ana@example.com" / "secret-one", "ben@example.com" / "secret-two"), their
        tokens, the default client keys and two notifications for the first user. */
    static juce::var defaultData();

    /** The default data with a generated catalog for the library: products 1 to count in the
        categories "Source" and "Category 2" to "Category k" by makers "Maker 1" to
        "Maker m", every third one free, plus the hidden ids 154 and 157, a bundle (id 900) of
        products 1 and 2 and a preset pack (id 901); the first user owns every fourth product and
        the bundle. */
    static juce::var libraryData (int count, int categories, int makers);

    /** The default data with one module, product 501 "zephrintest/SourceModule", owned by the
        first user: its compatible build 2 is the given file, with its checksum. */
    static juce::var ownedModuleData (const juce::File& moduleFile);

private:
    juce::var call (const juce::String& path, const juce::String& postBody);

    juce::File folder;
    juce::ChildProcess process;
    int port = 0;
    bool tls = false;
};

/** The first user of the default data as a logged-in session: name and token. */
ZephrinWeb::TZephWebVars anaSession();

/** A test with temporary folders, the settings held, a stand-in store and the process's web
    client pointed at it with a 2 s time-out; the client is deleted and the store stopped after. */
class StoreStandInTest : public TempFoldersTest
{
public:
    StoreStandInTest();
    ~StoreStandInTest() override;

protected:
    void SetUp() override;
    void TearDown() override;

    /** The client, configured for the stand-in. */
    ZephrinWeb& web();

    /** Deletes the client and makes a fresh one, as a second process of the same user would. */
    void restartClient();

    /** Points the client at another base address (both production and staging). */
    void pointClientAt (const juce::String& baseURL);

    /** Restarts the stand-in with the default data plus the given properties, points the client
        at it and hands the client the first user's token. */
    void serveWithToken (const juce::var& extraData);

    /** Writes a file under the home folder for the stand-in to serve; its path. */
    juce::String servedFile (const juce::String& name, const juce::MemoryBlock& bytes);

    /** Pumps messages until the condition holds (generous deadline). */
    bool waitFor (std::function<bool()> condition, int timeoutMs = 20000);

    std::unique_ptr<StoreStandIn> store;
    /** Messages the client broadcast, in order. */
    juce::StringArray messages;

private:
    struct Recorder;
    std::unique_ptr<Recorder> recorder;
    bool prefsHeld = false;
};
