#pragma once

#include <juce_core/juce_core.h>

/** One product of the store catalog: a store product, owned or not, or one the user made locally.
    A plain value copied freely; texts share their characters, so a copy stays cheap. The field
    names are the property names of the catalog file. */
struct TCatItem
{
    juce::String productID;             // the store's id in decimal digits, or a UUID text for local products
    juce::String name;
    juce::String productType;           // "modules", "presets", "software", "bundles" or "cabinets"
    juce::String description;           // the store's description text
    juce::String manufacturer;          // the maker's name
    int manufacturerID = 0;
    juce::String url;                   // the product's page at the store
    juce::String help_url;
    int priceInUSCents = 0;             // what the user pays; 0 for free products
    juce::String localizedDisplayPrice; // set together with priceInUSCents
    juce::String marketing_price;       // the list price text
    juce::String base_price;            // the regular price text
    float ratings = 5.0f;               // the average review rating
    int num_reviews = 0;
    juce::String imageID;               // the product's picture in the image cache
    juce::String placeholder_id;        // the product's placeholder picture in the image cache
    juce::StringArray sounds;           // preview sound ids, in the store's order
    juce::StringArray keywords;         // the store's search keywords
    bool bOwnedByUser = false;
    bool bIsUnderDevelopment = false;   // the user's own product, in development
    bool bIsInBeta = false;             // the user's own product, in beta
    bool bNeedsApproval = false;        // the user's own product, waiting for the store's approval
    bool bHideProduct = false;          // the store hides it from its listings
    bool not_sold_individually = false; // sold only as part of a bundle
    juce::String editURL;               // never stored in the catalog file
    int revisionNumber = 0;             // the installed build; above 0 when installed
    int revisionNumberOnServer = 0;     // the build the store offers now
    int compatibleBuild = 0;            // the build to install; 0 or less: nothing to download
    juce::String buildSha256;           // the compatible build's SHA-256 in lower-case hex, when the store gives it
    bool isNewProduct = false;
    juce::Time acquiredDate;
    juce::Time downloadDate;
    juce::String release_build;         // the store's current release, three dot-separated numbers
    bool bIsFavorite = false;
    juce::String metaTags;              // the user's own search tags
    juce::String customCategory;        // the user's own category
    juce::String serverCategory;        // the category the store gives
    bool localProduct = false;          // made by the user, such as a saved cabinet
    juce::String category;              // shown and grouped by: customCategory, else serverCategory
    juce::String modulePackageName;     // the module's Java package, dot-separated
    juce::String fullyQualifiedPackage; // the module's Java class name, slash-separated
    juce::String filePath;              // the installed product file; empty when not installed
    juce::StringArray relatedProducts;  // product ids a bundle contains, or that a product requires
    juce::String downloadURL;
    bool is_on_sale = false;
    juce::String sale_name;
    juce::Time sale_end_date;
    bool is_upgrade = false;            // the user's price is a discounted upgrade price
};
