#pragma once

#include "jvm/support/ScreenPointer.h"
#include "support/MessageLoop.h"
#include "support/PictureSheet.h"
#include "support/TestFolders.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

// What tests of a built plug-in's editor on the virtual screen share: the host's state block as
// JUCE's VST3 hosting wraps it, the screen's pixels, and a person's steps taken on a thread of
// their own while the test's thread runs the messages.

namespace hosted_editor
{
/** The plug-in's own state bytes as the block JUCE's VST3 hosting takes and gives. */
inline juce::MemoryBlock vst3Block (const juce::MemoryBlock& bytes)
{
    juce::XmlElement wrapper ("VST3PluginState");
    wrapper.createNewChildElement ("IComponent")->addTextElement (bytes.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (wrapper, block);
    return block;
}

/** The plug-in's own state bytes inside a block of JUCE's VST3 hosting. */
inline juce::MemoryBlock pluginBytes (const juce::MemoryBlock& block)
{
    juce::MemoryBlock bytes;

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()))
        if (auto* component = xml->getChildByName ("IComponent"))
            bytes.fromBase64Encoding (component->getAllSubText());

    return bytes;
}

/** Shows the editor as the whole of a window of its own, in front. */
inline void showInWindow (juce::Component& window, juce::Component& editor)
{
    window.setOpaque (true);
    window.addAndMakeVisible (editor);
    window.setBounds (editor.getLocalBounds());
    window.addToDesktop (0);
    window.setVisible (true);
    window.toFront (true);
}

/** Leaves a picture of the screen in the test artefacts under that file name. */
inline void keepPicture (const juce::Image& picture, const juce::String& fileName)
{
    if (! picture.isValid())
        return;

    const auto file = testArtefactsFolder().getChildFile (fileName);
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (picture, out);
}

/** Waits on a thread other than the message thread, which may be inside the plug-in's menu loop. */
inline bool waitFor (std::function<bool()> condition, int timeoutMs = 10000)
{
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > until)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    return true;
}

/** True when the image shows more than one colour. */
inline bool drawn (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) != image.getPixelAt (0, 0))
                return true;

    return false;
}

using ::samePixels;

/** Runs a person's steps on a thread of their own while this thread runs the messages: the
    plug-in's menu holds the message thread in a loop until a choice is made. False when the
    steps did not end in time (Escape is pressed to end a menu left open). */
inline bool perform (ScreenPointer& pointer, std::function<void()> steps, int timeoutMs = 60000)
{
    std::atomic<bool> done { false };
    std::thread person ([&] { steps(); done = true; });
    const bool finished = pumpMessagesUntil ([&] { return done.load(); }, timeoutMs);

    if (! finished)
        pointer.tap ("Escape");

    pumpMessagesUntil ([&] { return done.load(); }, 10000);
    person.join();
    return finished;
}

/** How many pixels of the image are exactly that colour. */
inline int countPixels (const juce::Image& image, juce::Colour colour)
{
    int count = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getARGB() == colour.getARGB())
                ++count;

    return count;
}

/** How many pixels two images of one size differ in. */
inline int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int count = 0;

    for (int y = 0; y < juce::jmin (a.getHeight(), b.getHeight()); ++y)
        for (int x = 0; x < juce::jmin (a.getWidth(), b.getWidth()); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                ++count;

    return count;
}

/** From the person's thread: right-clicks the point and waits until a menu's worth of the screen
    around it has changed (a control's value bubble is far smaller), as the control's menu opens
    on whichever side has room. When none is seen, Escape ends a menu that may have opened
    unseen, so that the message thread leaves its loop. */
inline bool rightClickOpensMenu (ScreenPointer& pointer, juce::Point<int> at)
{
    const auto probe = juce::Rectangle<int> (at.x - 120, at.y - 120, 240, 240);
    const auto before = pointer.grab (probe);
    pointer.moveTo (at);
    pointer.button (3, true);
    pointer.button (3, false);

    if (waitFor ([&] { return differingPixels (pointer.grab (probe), before) > 8000; }))
        return true;

    pointer.tap ("Escape");
    return false;
}
} // namespace hosted_editor
