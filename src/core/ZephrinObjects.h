#pragma once

#include <cstdint>

class ZephrinPluginAudioProcessor;
class ZephrinInterface;
class CabinetMgr;
class PresetManager;
class ZephSoundManager;
class ZephrinOpenGLImageRegistry;
class ExitThread;
class ZephrinCommon;

struct _jobject;

/** The per-instance context: every part of an instance finds the others through it, and every
    Java native finds its instance through it.

    The entry library reads commonInterface as the ninth pointer, so the order of the members is
    shared by both bundles and that library and must not change. */
struct ZephrinObjects
{
    ZephrinPluginAudioProcessor* processor = nullptr;
    ZephrinInterface* mainInterface = nullptr;
    CabinetMgr* cabinetMgr = nullptr;
    PresetManager* presetManager = nullptr;
    ZephSoundManager* soundManager = nullptr;
    ZephrinOpenGLImageRegistry* glImageRegistry = nullptr;
    _jobject* javaZephrinObjects = nullptr;
    ExitThread* exitThread = nullptr;
    ZephrinCommon* commonInterface = nullptr;

    /** Live processors of this bundle; changed only on the thread that creates and destroys them. */
    static int32_t instanceCount;
};

static_assert (sizeof (ZephrinObjects) == 9 * sizeof (void*), "the entry library relies on nine pointers");
