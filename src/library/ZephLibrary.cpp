#include "library/ZephLibrary.h"

ZephLibrary::ZephLibrary (ZephrinObjects* context, TZephLibType libraryType)
    : objects (context),
      type (libraryType)
{
    setSize (600, 400);
}

ZephLibrary::~ZephLibrary() = default;

void ZephLibrary::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff282828));
}
