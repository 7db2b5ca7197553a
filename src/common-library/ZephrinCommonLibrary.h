#pragma once

#include <jni.h>

#include <cstdint>

struct ZephrinObjects;
class ZephrinCommon;

// The C entry points of libZephrinCommon.so. The bundles reach them only with dlsym on the
// handle of the loaded library, so these declarations give the types; the names are the interface.
#if defined (ZEPHRIN_COMMON_BUILDING_LIBRARY)
 #define ZEPHRIN_COMMON_API __attribute__ ((visibility ("default")))
#else
 #define ZEPHRIN_COMMON_API
#endif

extern "C"
{
/** Room of each folder buffer, its terminating zero included. */
constexpr int zephrinCommonPathCapacity = 2048;

ZEPHRIN_COMMON_API extern bool gIsInitialized;
ZEPHRIN_COMMON_API extern char gApplicationPath[zephrinCommonPathCapacity];
ZEPHRIN_COMMON_API extern char gLibraryPath[zephrinCommonPathCapacity];
ZEPHRIN_COMMON_API extern char gDocumentsPath[zephrinCommonPathCapacity];
ZEPHRIN_COMMON_API extern char gRecordingPath[zephrinCommonPathCapacity];

/** Always ZEPHRIN_VERSION_NUMBER: the only check that a bundle and the library agree on the interface. */
ZEPHRIN_COMMON_API int32_t GetLibraryVersion();
ZEPHRIN_COMMON_API bool IsInitialized();
ZEPHRIN_COMMON_API void SetInitialized();

/** Each text is UTF-8 of at most 2047 bytes; a longer or null one is refused and logged, and
    its folder keeps its previous value. */
ZEPHRIN_COMMON_API void SetFolders (const char* applicationPath, const char* libraryPath, const char* documentsPath);
ZEPHRIN_COMMON_API void SetRecordingFolder (const char* recordingPath);

/** A Java object reaches an instance only while its context is registered here, so a stale or
    forged zephrinObjects value gives the empty result. Register once the context holds its
    interface object; unregister before the context is deleted. False when the table is full. */
ZEPHRIN_COMMON_API bool RegisterZephrinObjects (ZephrinObjects* context);
ZEPHRIN_COMMON_API void UnregisterZephrinObjects (ZephrinObjects* context);

ZEPHRIN_COMMON_API void JavaEngine_OutputDebug (JNIEnv* env, jobject, jstring text);
ZEPHRIN_COMMON_API void JavaEngine_PrepareProcessor (JNIEnv* env, jobject);
ZEPHRIN_COMMON_API jstring JavaEngine_GetApplicationPath (JNIEnv* env, jobject);
ZEPHRIN_COMMON_API jstring JavaEngine_GetLibraryPath (JNIEnv* env, jobject);
ZEPHRIN_COMMON_API jstring JavaEngine_GetDocumentsPath (JNIEnv* env, jobject);
ZEPHRIN_COMMON_API jstring JavaEngine_GetRecordingPath (JNIEnv* env, jobject);
ZEPHRIN_COMMON_API void JavaEngine_LogFromJava (JNIEnv* env, jobject object, jstring text);
ZEPHRIN_COMMON_API void JavaEngine_LogErrorFromJava (JNIEnv* env, jobject object, jstring text);
ZEPHRIN_COMMON_API jint JavaEngine_ShowDropDownMenu (JNIEnv* env, jobject object, jobjectArray items, jint, jobject);
ZEPHRIN_COMMON_API jbyteArray JavaEngine_GetClassData (JNIEnv* env, jobject loader, jstring className);
}

#if defined (ZEPHRIN_COMMON_BUILDING_LIBRARY)
/** The interface object of the instance that owns a Java object, or null when the object names
    no registered context or the context has no interface. */
ZephrinCommon* findCommonInterface (JNIEnv* env, jobject object);
#endif
