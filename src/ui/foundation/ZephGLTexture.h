#pragma once

#include <juce_opengl/juce_opengl.h>

/** One picture that an OpenGL renderer of the plug-in window may keep as a texture. */
class ZephGLTexture
{
public:
    explicit ZephGLTexture (juce::Image* imageToShow) : image (imageToShow) {}
    virtual ~ZephGLTexture() = default;

    /** Empty until the renderer makes it; JUCE frees it only while its context is current. */
    juce::OpenGLTexture texture;
    /** The picture, not owned; entries are matched by this address. */
    juce::Image* image = nullptr;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (ZephGLTexture)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZephGLTexture)
};
