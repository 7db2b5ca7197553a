#pragma once

#include <juce_core/juce_core.h>

/** One product of the store catalog, a plain value copied by every store and rack class. */
struct TCatItem
{
    juce::String productID;             // decimal number as text
    juce::String name;
    juce::String productType;           // "modules" for modules, "cabinets" for saved cabinets
    juce::String fullyQualifiedPackage; // the module's Java class name, slash-separated
    juce::String modulePackageName;     // the module's Java package, dot-separated
    juce::String manufacturer;          // the maker's name
    juce::String filePath;              // the installed product file; empty when not installed
    bool bOwnedByUser = false;
    int revisionNumber = 0;             // installed revision; above 0 when installed
    juce::String category;
    int priceInUSCents = 0;             // 0 for free products
    bool bIsFavorite = false;
    bool localProduct = false;          // made by the user, such as a saved cabinet
    juce::String imageID;               // the picture is imageID + ".png" in the image folder
    bool isNewProduct = false;
    juce::Time acquiredDate;
    juce::String help_url;
    juce::String url;
};
