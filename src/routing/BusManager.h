#pragma once

#include "widgets/BusHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

struct ZephrinObjects;
class ChooseBusDialog;
class ZephrinMultiJack;

/** The cable-less buses of one plug-in instance: per bus type a table of bus records, the
    multi-jacks counted as members, the colours not yet taken, and the highest channel of each type
    as last told to the Java side, which does the routing. Message thread; no locks. */
class BusManager : public juce::ChangeBroadcaster,
                   public BusHost
{
public:
    enum BusType
    {
        Mono = 0,
        Poly = 1,
        MIDI = 2
    };

    /** One bus record, a plain value. */
    struct _TBusInfo
    {
        int channel = 0;
        juce::String name;
        juce::Colour color { 0x00000000 };
        int busType = 0;
        int numJacks = 0;
    };

    explicit BusManager (ZephrinObjects* objects);
    ~BusManager() override;

    /** Removes every bus, refills the colours and resets the highest channels. */
    void Clear();

    /** Creates the bus of channel from info, or changes the existing one into info; false only
        when the existing bus already equals info. */
    bool EditBus (int type, int channel, _TBusInfo& info, bool undoable);

    void RemoveBus (int type, int channel, bool undoable, bool unassignJacks);

    /** The bus's index in its table (filling info), or -1. */
    int GetBusInfo (int type, int channel, _TBusInfo& info) const;

    juce::Colour GetBusColor (ZephrinMultiJack* jack) const;
    juce::Colour GetUnusedRandomColor() const;

    juce::Array<juce::WeakReference<ZephrinMultiJack>> GetJacksOfType (int type, int channel) const;
    juce::Array<juce::WeakReference<ZephrinMultiJack>> GetAllBusJacks() const   { return busJacks; }
    juce::Array<int> GetAvailableBuses (int type) const;
    juce::Array<_TBusInfo> GetAllUsedBuses() const;

    void OnAddJackToBus (ZephrinMultiJack* jack, int channel);
    void OnRemoveJackFromBus (ZephrinMultiJack* jack, int channel);

    /** A user's choice of bus (or none, channel 0) for a multi-jack. */
    void OnSetBus (ZephrinMultiJack* jack, int channel, bool undoable, juce::Point<int>* where);

    /** Opens the bus chooser on an existing bus at a point on the screen, for no multi-jack. */
    void ShowChooserForBus (int type, int channel, juce::Point<int> screenPoint);

    /** The bus chooser, built at its first use: an instance that never opens it does not pay for
        its widgets. Message thread. */
    ChooseBusDialog& getChooseBusDialog();

    /** The bus chooser if it has been built, else null. */
    ChooseBusDialog* getChooseBusDialogIfBuilt() const   { return chooseBusDialog.get(); }

    bool BusHasInputAndOutputJacks (int type, int channel) const;
    bool CanConvertBusToCables (int type, int channel) const   { return BusHasInputAndOutputJacks (type, channel); }

    /** Cables every input member to every output member in the bus colour and removes the bus,
        as one undo step. */
    void ConvertBusToCables (int type, int channel);

    void SaveToPresetTree (juce::ValueTree& node) const;
    void LoadFromPresetTree (const juce::ValueTree& node);

    /** Channels a user can choose; preset values outside are refused. */
    static bool IsValidChannel (int channel)   { return channel >= 1 && channel <= numChannels; }

    /** The bus palette, in the order Clear hands it out. */
    static const juce::uint32 colorPaletteVals[64];

    // BusHost
    void addJackToBus (ZephrinMultiJack* jack, int channel) override       { OnAddJackToBus (jack, channel); }
    void removeJackFromBus (ZephrinMultiJack* jack, int channel) override  { OnRemoveJackFromBus (jack, channel); }
    bool findBus (int kind, int channel, juce::String& name, juce::Colour& colour) override;
    void createBus (int kind, int channel, const juce::String& name, juce::Colour colour) override;
    juce::Array<juce::WeakReference<ZephrinMultiJack>> jacksOnBus (int kind, int channel) override
    {
        return GetJacksOfType (kind, channel);
    }
    void recordBusChange (ZephrinMultiJack& jack, int oldChannel, int newChannel) override;
    bool saveBusAssignments() const override;
    void refreshBusLayer() override;
    void invalidateBusLayer (juce::Rectangle<int> area) override;
    juce::String busTypeName (int kind) const override;
    int numBuses (int kind) const override;
    bool busHasInputAndOutputJacks (int kind, int channel) override   { return BusHasInputAndOutputJacks (kind, channel); }
    void beginBusTransaction (const juce::String& name) override;
    void setBus (ZephrinMultiJack* jack, int channel, bool undoable) override  { OnSetBus (jack, channel, undoable, nullptr); }
    void showNewBusChooser (ZephrinMultiJack* jack) override;
    void convertBusToCables (int kind, int channel) override          { ConvertBusToCables (kind, channel); }

    juce::StringArray busTypeNames;
    juce::Array<_TBusInfo> buses[3];
    juce::Array<juce::WeakReference<ZephrinMultiJack>> busJacks;
    ZephrinObjects* objects = nullptr;
    juce::Array<juce::Colour> unusedColors;
    int highestChannel[3] = { 0, 0, 0 };

private:
    std::unique_ptr<ChooseBusDialog> chooseBusDialog;

    static bool isValidType (int type)  { return type >= 0 && type < 3; }
    int findIndex (int type, int channel) const;
    void updateHighestChannel (int type);
    void performUndoable (std::unique_ptr<juce::UndoableAction> step);
    void openChooser (ZephrinMultiJack* jack, int channel, juce::Point<int>* where);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BusManager)
};
