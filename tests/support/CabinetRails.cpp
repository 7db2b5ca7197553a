/*
 * Scans the picture row by row for unbroken runs of exactly the rail colour.
 */
#include "support/CabinetRails.h"

std::vector<CabinetRail> CabinetRail::find (const juce::Image& shot)
{
    const auto rail = juce::Colours::whitesmoke;
    std::vector<CabinetRail> rails;

    for (int y = 0; y < shot.getHeight(); ++y)
    {
        int runStart = -1;

        // Goes one past the last column, where on is false, so a run that touches the right edge
        // is closed too.
        for (int x = 0; x <= shot.getWidth(); ++x)
        {
            const bool on = x < shot.getWidth() && shot.getPixelAt (x, y).getARGB() == rail.getARGB();

            if (on && runStart < 0)
                runStart = x;

            if (! on && runStart >= 0)
            {
                // right is exclusive: pixels 10 to 309 give left 10, right 310 and just reach 300.
                if (x - runStart >= 300)
                    rails.push_back ({ y, runStart, x });

                runStart = -1;
            }
        }
    }

    return rails;
}
