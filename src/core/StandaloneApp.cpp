// Compiled into each bundle's standalone program only; the rest of the system is shared.
#include "core/StandaloneApp.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "core/StandaloneSeam.h"
#include "settings/ZephrinApplicationProperties.h"
#include "settings/ZephrinPrefs.h"

namespace
{
/** JUCE's holder, keeping nothing of its own: the device state lives in the program's settings. */
class Holder : public juce::StandalonePluginHolder
{
public:
    Holder() : juce::StandalonePluginHolder (nullptr, false) {}

    void createPlugin() override
    {
        StandaloneSeam::deviceManager = &deviceManager;
        juce::StandalonePluginHolder::createPlugin();
    }
};

class MainWindow : public juce::DocumentWindow
{
public:
    explicit MainWindow (const juce::String& title)
        : juce::DocumentWindow (title, juce::Colours::black, juce::DocumentWindow::closeButton | juce::DocumentWindow::minimiseButton)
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

    parts->window = std::make_unique<MainWindow> (getApplicationName());

    if (auto* processor = parts->holder->processor.get())
        parts->window->setContentOwned (processor->createEditorIfNeeded(), true);

    parts->window->centreWithSize (parts->window->getWidth(), parts->window->getHeight());
    parts->window->setVisible (true);
}

void StandaloneApp::shutdown()
{
    if (parts == nullptr)
        return;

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
