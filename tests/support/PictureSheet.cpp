/*
 * Stacks pictures in one column and saves them as a single PNG, and compares two pictures pixel by
 * pixel.
 */
#include "support/PictureSheet.h"

#include "support/TestFolders.h"

void savePictureSheet (const juce::Array<juce::Image>& pictures, const juce::String& name)
{
    int width = 0, height = 0;

    for (auto& p : pictures)
    {
        width = juce::jmax (width, p.getWidth());
        height += p.getHeight() + 8;
    }

    // At least 1 by 1, so an empty list still gives a valid image. Pictures 20 and 30 high make a
    // sheet of 28 + 38 = 66 rows, the last 8 of them bare ground.
    juce::Image sheet (juce::Image::RGB, juce::jmax (1, width), juce::jmax (1, height), true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colours::darkslategrey);
    int y = 0;

    for (auto& p : pictures)
    {
        g.drawImageAt (p, 0, y);
        y += p.getHeight() + 8;
    }

    auto file = testArtefactsFolder().getChildFile (name);
    file.getParentDirectory().createDirectory();
    // A FileOutputStream starts at the end of an existing file, so an old sheet has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (sheet, out);
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}
