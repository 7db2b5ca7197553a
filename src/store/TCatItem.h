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
    juce::String description;           // the store's description text
    juce::String url;                   // the product's page at the store
    juce::String imageID;               // the product's picture in the image cache
    juce::String placeholder_id;        // the product's placeholder picture in the image cache
    bool not_sold_individually = false; // sold only as part of a bundle
    bool bHideProduct = false;          // the store hides it from its listings
    juce::StringArray relatedProducts;  // product ids a bundle contains, or that a product requires
    juce::String category;
    int priceInUSCents = 0;             // 0 for free products
    bool bIsFavorite = false;
    bool localProduct = false;          // made by the user, such as a saved cabinet
    bool isNewProduct = false;
    juce::Time acquiredDate;
    juce::String help_url;
};
