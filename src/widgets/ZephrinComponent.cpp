#include "widgets/ZephrinComponent.h"

#include "rack/Module.h"

std::atomic<unsigned int> ZephrinComponent::idGenerator { 100 };

ZephrinComponent::ZephrinComponent (ZephrinObjects* objects, juce::Component* wrapped)
    : zephrinObjects (objects),
      zephrinID (idGenerator++),
      wrappedComponent (wrapped)
{
    if (wrappedComponent != nullptr)
        wrappedComponent->setComponentID (juce::String (zephrinID));
}

ZephrinComponent::~ZephrinComponent()
{
    masterReference.clear();
}

void ZephrinComponent::SetID (unsigned int id, bool raiseCounter)
{
    zephrinID = id;

    if (wrappedComponent != nullptr)
        wrappedComponent->setComponentID (juce::String (id));

    if (raiseCounter)
    {
        auto current = idGenerator.load();

        while (current <= id && ! idGenerator.compare_exchange_weak (current, id + 1))
        {
        }
    }
}
