#include "interface/ZephrinInterface.h"

#include "core/ZephrinObjects.h"
#include "rack/CabinetMgr.h"
#include "ui/foundation/StateImage.h"
#include "ui/foundation/ZephrinLookAndFeel.h"

namespace
{
// The rack view carries this component ID; dialogs find it the same way.
const juce::String rackViewComponentId ("CABINET_MGR");

juce::Component* findRackView (juce::Component& root)
{
    for (auto* child : root.getChildren())
    {
        if (child->getComponentID() == rackViewComponentId)
            return child;

        if (auto* found = findRackView (*child))
            return found;
    }

    return nullptr;
}

std::optional<StateImage::RackZoom> rackZoomOf (ZephrinObjects& context)
{
    if (context.mainInterface == nullptr)
        return std::nullopt;

    auto& mainInterface = *context.mainInterface;
    auto zoom = juce::AffineTransform();

    if (auto* rackView = findRackView (mainInterface))
        zoom = rackView->getTransform();

    return StateImage::RackZoom { mainInterface.getTransform(), (std::abs (zoom.mat00) + std::abs (zoom.mat11)) * 0.5 };
}
}

ZephrinInterface::ZephrinInterface (ZephrinObjects* context, juce::String version,
                                    juce::AudioDeviceManager*, juce::StringArray)
    : mZephrinObjects (context),
      mVersion (std::move (version))
{
    setOpaque (true);
    StateImage::rackZoomOf = rackZoomOf;

    {
        const juce::MessageManagerLock lock;
        setLookAndFeel (ZephrinLookAndFeel::Init());
    }

    if (mZephrinObjects == nullptr)
        return;

    if (mZephrinObjects->mainInterface == nullptr)
        mZephrinObjects->mainInterface = this;

    SetCabinetMgr (mZephrinObjects->cabinetMgr);
}

void ZephrinInterface::SetCabinetMgr (CabinetMgr* rack)
{
    if (mCabinetMgr != nullptr)
        removeChildComponent (mCabinetMgr);

    mCabinetMgr = rack;

    if (mCabinetMgr != nullptr)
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
    return SafeMsgDialog::boxesIn (*this);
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
