#pragma once

#include <juce_core/juce_core.h>

#include <jni.h>

/** One cached Java module class: its class, constructor and hooks. The engine owns one per class;
    each Java module keeps a copy of it. */
struct ModuleDescription
{
    /** Slash-separated, and whole: names are compared in full. */
    juce::String moduleClassName;
    /** Global reference, owned by the engine's entry (copies only borrow it). */
    jclass moduleClass = nullptr;
    /** A built-in panel's class: never dropped, and its live objects do not hold a reset back. */
    bool bBuiltIn = false;
    /** Global reference handed over with the class, or null; owned by the engine's entry. */
    jobject moduleClassLoader = nullptr;
    int liveCount = 0;
    /** Width in rack units, read from the first object made; 3.0 when it cannot be read. */
    double moduleWidth = 0.0;

    /** <init> (JLzephrin/core/ZephrinObjects;)V */
    jmethodID constructor = nullptr;

    // The hooks; each is null when the class lacks it.
    jmethodID initializeMethod = nullptr;                        // Initialize ()V
    jmethodID addToSystemMethod = nullptr;                       // AddToSystem ()V
    jmethodID destroyMethod = nullptr;                           // Destroy ()V
    jmethodID processSampleMethod = nullptr;                     // ProcessSample ()V
    jmethodID getTooltipTextMethod = nullptr;                    // GetTooltipText
    jmethodID getStateInformationMethod = nullptr;               // GetStateInformation ()[B
    jmethodID setStateInformationMethod = nullptr;               // SetStateInformation ([B)V
    jmethodID getStateInformationForVariationsMethod = nullptr;  // GetStateInformationForVariations ()[B
    jmethodID setStateInformationForVariationsMethod = nullptr;  // SetStateInformationForVariations ([B)V
    jmethodID onUndoRedoMethod = nullptr;                        // OnUndoRedo
    jmethodID editComponentValueMethod = nullptr;                // EditComponentValue
    jmethodID setPresetLoadingStatusMethod = nullptr;            // SetPresetLoadingStatus (Z)V
    jmethodID setVariationLoadingStatusMethod = nullptr;         // SetVariationLoadingStatus (Z)V
    jmethodID onRandomizedMethod = nullptr;                      // OnRandomized ()V
    jmethodID onVariationListChangedMethod = nullptr;            // OnVariationListChanged ()V
    jmethodID onResetMethod = nullptr;                           // OnReset ()V
};
