#include "interface/ZephrinInterface.h"

#include "core/ZephrinObjects.h"
#include "presets/PresetManager.h"
#include "rack/CabinetMgr.h"
#include "ui/foundation/ZephrinLookAndFeel.h"

ZephrinInterface::ZephrinInterface (ZephrinObjects* context, juce::String version,
                                    juce::AudioDeviceManager*, juce::StringArray)
    : mZephrinObjects (context),
      mVersion (std::move (version))
{
    setOpaque (true);

    {
        const juce::MessageManagerLock lock;
        setLookAndFeel (ZephrinLookAndFeel::Init());
    }

    if (mZephrinObjects == nullptr)
        return;

    if (mZephrinObjects->mainInterface == nullptr)
        mZephrinObjects->mainInterface = this;

    // The rack builds the built-in panels' Java modules, which need the message-manager lock.
    const juce::MessageManagerLock lock;

    if (mZephrinObjects->cabinetMgr == nullptr)
        mZephrinObjects->cabinetMgr = new CabinetMgr (mZephrinObjects, true);

    if (mZephrinObjects->presetManager == nullptr)
        mZephrinObjects->presetManager = new PresetManager (mZephrinObjects);

    mCabinetMgr = mZephrinObjects->cabinetMgr;
    addAndMakeVisible (mCabinetMgr);
}

ZephrinInterface::~ZephrinInterface()
{
    // The rack belongs to the instance, which deletes it after the interface.
    if (mCabinetMgr != nullptr)
        removeChildComponent (mCabinetMgr);

    for (auto* box : getMessageBoxes())
        delete box;

    if (mZephrinObjects != nullptr && mZephrinObjects->mainInterface == this)
        mZephrinObjects->mainInterface = nullptr;

    // The look and feel outlives the interface only until the last instance deletes it.
    setLookAndFeel (nullptr);
}

bool ZephrinInterface::SavePluginState (juce::OutputStream*, juce::String)
{
    // Nothing of the instance is stored in the host yet: say so rather than hand over an empty tree.
    return false;
}

bool ZephrinInterface::LoadPluginState (const void* data, int size, bool)
{
    // The bytes are copied now, whatever the host does with its buffer; the state's readers
    // take them from here on the message thread.
    mPendingState.replaceAll (data, data != nullptr ? (size_t) juce::jmax (0, size) : 0);
    return true;
}

void ZephrinInterface::DoMsgBox (juce::String name, juce::String title, juce::String message,
                                 SafeMsgDialog::AlertIconType icon, bool question, juce::String extra)
{
    // The answers of named dialogs are handled by the commands that ask them; none listens yet.
    auto* box = new SafeMsgDialog (name, icon, title, message, question, extra, nullptr);
    addAndMakeVisible (box);
    box->setCentrePosition (getLocalBounds().getCentre());
}

juce::Array<SafeMsgDialog*> ZephrinInterface::getMessageBoxes() const
{
    juce::Array<SafeMsgDialog*> boxes;

    for (auto* child : getChildren())
        if (auto* box = dynamic_cast<SafeMsgDialog*> (child))
            boxes.add (box);

    return boxes;
}

void ZephrinInterface::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff202326));
    g.setColour (juce::Colour (0xffd8dde3));
    g.setFont (juce::Font (22.0f, juce::Font::bold));
    g.drawText ("Zephrin " + mVersion, getLocalBounds().removeFromTop (60), juce::Justification::centred);
}

void ZephrinInterface::resized()
{
    if (getWidth() > 0 && getHeight() > 0)
    {
        mLastWidth = getWidth();
        mLastHeight = getHeight();
    }

    if (mCabinetMgr != nullptr)
        mCabinetMgr->setBounds (getLocalBounds());

    for (auto* box : getMessageBoxes())
    {
        box->toFront (false);
        box->setCentrePosition (getLocalBounds().getCentre());
    }
}
