// Compiled into each bundle's standalone program only; the rest of the system is shared.
#include "core/StandaloneApp.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "core/PluginProcessor.h"
#include "core/StandaloneSeam.h"
#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "interface/ZephrinInterface.h"
#include "media/JackAudioDeviceType.h"
#include "presets/PresetManager.h"
#include "settings/ZephrinApplicationProperties.h"
#include "settings/ZephrinPrefs.h"
#include "store/Catalog.h"
#include "store/ZephrinWeb.h"

namespace
{
/** JUCE's holder, keeping nothing of its own: the device state lives in the program's settings. */
class Holder : public juce::StandalonePluginHolder
{
public:
    Holder() : juce::StandalonePluginHolder (nullptr, false)
    {
        // JUCE's holder mutes the input until its own settings window unmutes it; this program
        // has no such window, and the host inputs reach the rack only where a cable takes them.
        shouldMuteInput.setValue (false);
        muteInput = false;

        // JACK joins after JUCE's holder opened its first device, which can then only be ALSA's:
        // with none, JACK's default is tried too.
        JackAudioDeviceType::AddTo (deviceManager);

        if (deviceManager.getCurrentAudioDevice() == nullptr)
            reloadAudioDeviceState (getNumInputChannels() > 0, {}, nullptr);
    }

    void createPlugin() override
    {
        StandaloneSeam::deviceManager = &deviceManager;
        juce::StandalonePluginHolder::createPlugin();
    }
};

class MainWindow : public juce::DocumentWindow
{
public:
    // Made off the desktop: JUCE replaces a window already on it for the native title bar and
    // again for the resizer, and shows each one, so an empty window came and went at the
    // screen's corner before the rack showed in the window that stays.
    explicit MainWindow (const juce::String& title)
        : juce::DocumentWindow (title, juce::Colours::black, juce::DocumentWindow::closeButton | juce::DocumentWindow::minimiseButton,
                                false)
    {
        setUsingNativeTitleBar (true);
        setResizable (true, false);
    }

    void closeButtonPressed() override
    {
        juce::JUCEApplication::getInstance()->systemRequestedQuit();
    }
};

juce::PropertiesFile* userSettings()
{
    auto* prefs = ZephrinPrefs::mInstance.load();
    return prefs != nullptr && prefs->appProperties != nullptr ? prefs->appProperties->getUserSettings() : nullptr;
}

PresetManager* presetManagerOf (juce::StandalonePluginHolder& holder)
{
    auto* processor = dynamic_cast<ZephrinPluginAudioProcessor*> (holder.processor.get());
    auto* context = processor != nullptr ? processor->getZephrinObjects() : nullptr;
    return context != nullptr ? context->presetManager : nullptr;
}

/** The patch the program had when it last quit, in the catalog's cache folder. */
juce::File lastSessionFile()
{
    auto* web = ZephrinWeb::getInstance();

    if (web == nullptr || web->catalog == nullptr)
        return {};

    return juce::File (web->catalog->GetProductCacheFolder ({})).getChildFile (STANDALONE_LAST_STATE_PRESET);
}

/** Whether the arguments name a file to open: they do unless they are store options. */
bool namesAFile (const juce::StringArray& arguments)
{
    return ! arguments.contains ("-user", true) && arguments[0].unquoted().isNotEmpty();
}

/** The last session's patch comes back when the settings ask for it and no file is named. */
void restoreLastSession (juce::StandalonePluginHolder& holder)
{
    bool wanted = false;
    ZephrinPrefs::callIfAlive ([&wanted] (ZephrinPrefs& prefs) { wanted = prefs.settings.LoadLastPresetStandalone; });
    const auto file = lastSessionFile();
    auto* presets = presetManagerOf (holder);

    if (! wanted || namesAFile (StandaloneSeam::commandLine) || presets == nullptr || ! file.existsAsFile())
        return;

    presets->ClearPreset();
    presets->LoadPreset (file.getFullPathName(), true, false);
}

/** Keeps the patch for the next start; a session whose Java side never ran has none to keep. */
void keepLastSession (juce::StandalonePluginHolder& holder)
{
    auto* presets = presetManagerOf (holder);
    const auto file = lastSessionFile();

    if (presets == nullptr || file == juce::File() || ZephrinInterface::javaEngineStarted == nullptr
        || ! ZephrinInterface::javaEngineStarted())
        return;

    auto record = presets->loadedPreset;
    record.location = file.getFullPathName();
    presets->SavePreset (record, false);
}
}

struct StandaloneApp::Parts
{
    std::unique_ptr<Holder> holder;
    std::unique_ptr<MainWindow> window;
};

StandaloneApp::StandaloneApp() = default;
StandaloneApp::~StandaloneApp() = default;

const juce::String StandaloneApp::getApplicationName()
{
    return juce::CharPointer_UTF8 (JucePlugin_Name);
}

const juce::String StandaloneApp::getApplicationVersion()
{
    return JucePlugin_VersionString;
}

void StandaloneApp::initialise (const juce::String&)
{
    StandaloneSeam::commandLine = getCommandLineParameterArray();
    parts = std::make_unique<Parts>();
    parts->holder = std::make_unique<Holder>();

    // The devices the last session used, kept under the interface's key.
    if (auto* settings = userSettings())
        if (auto state = settings->getXmlValue ("audioDeviceSettings"))
            parts->holder->deviceManager.initialise (4, 8, state.get(), true);

    restoreLastSession (*parts->holder);
    parts->window = std::make_unique<MainWindow> (getApplicationName());

    if (auto* processor = parts->holder->processor.get())
        parts->window->setContentOwned (processor->createEditorIfNeeded(), true);

    parts->window->centreWithSize (parts->window->getWidth(), parts->window->getHeight());
    parts->window->addToDesktop();
    parts->window->setVisible (true);
}

void StandaloneApp::shutdown()
{
    if (parts == nullptr)
        return;

    keepLastSession (*parts->holder);

    // The window deletes the editor, before its processor; the processor goes before the devices.
    parts->window.reset();
    parts->holder.reset();
    StandaloneSeam::deviceManager = nullptr;
    parts.reset();
}

void StandaloneApp::systemRequestedQuit()
{
    // A modal loop that is running is ended first; the quit is asked for again once it has gone.
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (100, []
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });

        return;
    }

    quit();
}

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new StandaloneApp();
}
