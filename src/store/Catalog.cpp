#include "store/Catalog.h"

int Catalog::GetItemByID (juce::String productID, TCatItem& out)
{
    const juce::ScopedLock sl (lock);

    for (int i = 0; i < items.size(); ++i)
    {
        if (items.getReference (i).productID == productID)
        {
            out = items.getReference (i);
            return i;
        }
    }

    return -1;
}

int Catalog::GetItemByFullyQualifiedPackageName (juce::String className, TCatItem& out)
{
    const juce::ScopedLock sl (lock);

    for (int i = 0; i < items.size(); ++i)
    {
        if (items.getReference (i).fullyQualifiedPackage == className)
        {
            out = items.getReference (i);
            return i;
        }
    }

    return -1;
}

int Catalog::GetItemByPackage (juce::String package, TCatItem& out)
{
    const juce::ScopedLock sl (lock);

    for (int i = 0; i < items.size(); ++i)
    {
        if (items.getReference (i).modulePackageName == package)
        {
            out = items.getReference (i);
            return i;
        }
    }

    return -1;
}
