/*
 * Holds what the plug-in instances of a process share with their Java natives: the folder paths,
 * an initialised flag and a table of registered contexts. Paths enter through storePath into fixed
 * buffers and leave through newFolderString as Java strings. Instances register their context, and
 * findCommonInterface matches the address kept in a Java object against that table before it
 * follows it. The class loader's native instead calls the engine through an address held by the
 * loader object. Log calls end in JavaEngine_OutputDebug, which prints to standard output.
 */
#include "ZephrinCommonLibrary.h"

#include "ZephrinClassLoaderCommon.h"
#include "ZephrinCommon.h"
#include "ZephrinVersion.h"
#include "core/ZephrinObjects.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <xmmintrin.h>

extern "C"
{
bool gIsInitialized = false;
// All zeros until a folder is set, so a getter called before that returns an empty Java string.
char gApplicationPath[zephrinCommonPathCapacity] = {};
char gLibraryPath[zephrinCommonPathCapacity] = {};
char gDocumentsPath[zephrinCommonPathCapacity] = {};
char gRecordingPath[zephrinCommonPathCapacity] = {};
}

namespace
{
constexpr int32_t libraryVersion = ZEPHRIN_VERSION_NUMBER;
// In the SSE control register, 0x8000 flushes denormal results to zero and 0x0040 reads denormal
// inputs as zero.
constexpr unsigned int flushToZeroAndDenormalsAreZero = 0x8040;
constexpr int maxLiveContexts = 1024;
const char* const deprecatedMenuText = "Error: Deprecated ShowDropDownMenu called.";

// Slots hold registered contexts or null; only the first liveContextSlots are ever used. Plain
// atomics: natives read them on audio and Java threads, where no lock may be taken.
std::atomic<ZephrinObjects*> liveContexts[maxLiveContexts];
// One past the highest slot ever filled. It only grows, so a scan can stop here instead of
// visiting all 1024 slots.
std::atomic<int> liveContextSlots { 0 };

/** A JNI local reference deleted when the holder goes. */
template <typename Ref>
class LocalRef
{
public:
    // Takes over the reference, which may be null. Local references belong to one thread, so the
    // holder must go on the thread that made it.
    LocalRef (JNIEnv* env, Ref ref) : mEnv (env), mRef (ref) {}
    ~LocalRef()
    {
        if (mRef != nullptr)
            mEnv->DeleteLocalRef (mRef);
    }

    Ref get() const  { return mRef; }

    LocalRef (const LocalRef&) = delete;
    LocalRef& operator= (const LocalRef&) = delete;

private:
    JNIEnv* mEnv;
    Ref mRef;
};

/** The modified UTF-8 characters of a Java string, released when the holder goes. */
class StringChars
{
public:
    // The characters can be null even for a real string, when the Java runtime is out of memory,
    // so users check get(). The string reference must outlive the holder.
    StringChars (JNIEnv* env, jstring text)
        : mEnv (env), mText (text), mChars (text != nullptr ? env->GetStringUTFChars (text, nullptr) : nullptr) {}

    ~StringChars()
    {
        if (mChars != nullptr)
            mEnv->ReleaseStringUTFChars (mText, mChars);
    }

    const char* get() const  { return mChars; }

    StringChars (const StringChars&) = delete;
    StringChars& operator= (const StringChars&) = delete;

private:
    JNIEnv* mEnv;
    jstring mText;
    const char* mChars;
};

// The buffer must have zephrinCommonPathCapacity bytes, as its tail is cleared up to that size;
// the name is used only in the error text.
void storePath (char* buffer, const char* path, const char* name)
{
    // A cut path could end inside a character or name another folder: keep the old one instead.
    if (path == nullptr)
    {
        std::fprintf (stderr, "ZephrinCommon: refused a null %s folder.\n", name);
        return;
    }

    // Looks at no more than the capacity, so a result equal to it means that no terminator was
    // found in time.
    const auto length = strnlen (path, (size_t) zephrinCommonPathCapacity);

    if (length >= (size_t) zephrinCommonPathCapacity)
    {
        std::fprintf (stderr, "ZephrinCommon: refused a %s folder longer than %d bytes.\n",
                      name, zephrinCommonPathCapacity - 1);
        return;
    }

    // The last byte is never written, so a reader on another thread always finds a terminator.
    std::memcpy (buffer, path, length);
    // Removes the rest of a longer earlier path: after 5 copied bytes, everything from index 5 up
    // to the last byte but one becomes 0.
    std::memset (buffer + length, 0, (size_t) zephrinCommonPathCapacity - 1 - length);
}

// True for 0x80 to 0xbf. The terminator is not among them, so the checks in decodeCharacter stop
// at the end of the text and never read past it.
bool isContinuation (unsigned char c)
{
    return (c & 0xc0) == 0x80;
}

/** Decodes one UTF-8 sequence; malformed input gives U+FFFD and consumes one byte. */
uint32_t decodeCharacter (const unsigned char* s, int& length)
{
    const auto c = s[0];
    length = 1;

    if (c < 0x80)
        return c;

    // C0 and C1 could only begin overlong forms, so the range starts at C2. The bytes C3 A9 give
    // (3 << 6) | 0x29 = 0xE9.
    if (c >= 0xc2 && c <= 0xdf && isContinuation (s[1]))
    {
        length = 2;
        return ((c & 0x1fu) << 6) | (s[1] & 0x3fu);
    }

    // After E0, a second byte below A0 would be an overlong form; after ED, one from A0 up would
    // encode a surrogate, which is not a character.
    if (c >= 0xe0 && c <= 0xef && isContinuation (s[1]) && isContinuation (s[2])
        && ! (c == 0xe0 && s[1] < 0xa0) && ! (c == 0xed && s[1] >= 0xa0))
    {
        length = 3;
        return ((c & 0x0fu) << 12) | ((s[1] & 0x3fu) << 6) | (s[2] & 0x3fu);
    }

    // After F0, a second byte below 90 would be overlong; after F4, one from 90 up would lie
    // beyond U+10FFFF.
    if (c >= 0xf0 && c <= 0xf4 && isContinuation (s[1]) && isContinuation (s[2]) && isContinuation (s[3])
        && ! (c == 0xf0 && s[1] < 0x90) && ! (c == 0xf4 && s[1] >= 0x90))
    {
        length = 4;
        return ((c & 0x07u) << 18) | ((s[1] & 0x3fu) << 12) | ((s[2] & 0x3fu) << 6) | (s[3] & 0x3fu);
    }

    return 0xfffd;
}

/** A Java string of a folder buffer. The buffers hold standard UTF-8, which NewStringUTF would
    misread for characters beyond U+FFFF, so it is decoded to UTF-16 here. */
jstring newFolderString (JNIEnv* env, const char* buffer)
{
    if (env == nullptr)
        return nullptr;

    // At most one UTF-16 unit per byte; the buffer's last byte is always 0.
    jchar units[zephrinCommonPathCapacity];
    jsize count = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*> (buffer);

    for (int i = 0; i < zephrinCommonPathCapacity - 1 && bytes[i] != 0;)
    {
        int length = 1;
        const auto character = decodeCharacter (bytes + i, length);
        i += length;

        if (character >= 0x10000)
        {
            // Splits the character into a surrogate pair: U+1F600 leaves 0xF600, whose upper part
            // 0x3D gives D83D and whose lower ten bits 0x200 give DE00.
            units[count++] = (jchar) (0xd800 + ((character - 0x10000) >> 10));
            units[count++] = (jchar) (0xdc00 + ((character - 0x10000) & 0x3ff));
        }
        else
        {
            units[count++] = (jchar) character;
        }
    }

    return env->NewString (units, count);
}

// Only compares addresses and never follows the given one, so an address that is no longer
// registered simply gives null.
ZephrinObjects* findLiveContext (jlong address)
{
    if (address == 0)
        return nullptr;

    // Registration fills a slot before raising this count, so a reader that sees the new count
    // also sees the slot's content.
    const auto used = liveContextSlots.load (std::memory_order_acquire);

    for (int i = 0; i < used; ++i)
    {
        auto* context = liveContexts[i].load (std::memory_order_acquire);

        if (context != nullptr && reinterpret_cast<uintptr_t> (context) == static_cast<uintptr_t> (address))
            return context;
    }

    return nullptr;
}
}

// Null for a null argument, a class without the field, a zero address or a context that is not
// registered; callers must expect it.
ZephrinCommon* findCommonInterface (JNIEnv* env, jobject object)
{
    if (env == nullptr || object == nullptr)
        return nullptr;

    const LocalRef<jclass> type (env, env->GetObjectClass (object));

    if (type.get() == nullptr)
        return nullptr;

    // A class without the field leaves NoSuchFieldError pending, which Java then sees.
    const auto field = env->GetFieldID (type.get(), "zephrinObjects", "J");

    if (field == nullptr)
        return nullptr;

    auto* context = findLiveContext (env->GetLongField (object, field));
    return context != nullptr ? context->commonInterface : nullptr;
}

extern "C"
{
int32_t GetLibraryVersion()
{
    return libraryVersion;
}

bool IsInitialized()
{
    return gIsInitialized;
}

void SetInitialized()
{
    gIsInitialized = true;
}

// Each path is judged on its own: a refused one keeps its old value while the others are still
// stored.
void SetFolders (const char* applicationPath, const char* libraryPath, const char* documentsPath)
{
    storePath (gApplicationPath, applicationPath, "application");
    storePath (gLibraryPath, libraryPath, "library");
    storePath (gDocumentsPath, documentsPath, "documents");
}

void SetRecordingFolder (const char* recordingPath)
{
    storePath (gRecordingPath, recordingPath, "recording");
}

bool RegisterZephrinObjects (ZephrinObjects* context)
{
    if (context == nullptr)
        return false;

    // Registering a context again succeeds without using a second slot.
    if (findLiveContext (static_cast<jlong> (reinterpret_cast<uintptr_t> (context))) != nullptr)
        return true;

    for (int i = 0; i < maxLiveContexts; ++i)
    {
        ZephrinObjects* expected = nullptr;

        // Claims the slot only if it is still null; if another thread was faster, the search goes
        // on with the next one.
        if (liveContexts[i].compare_exchange_strong (expected, context, std::memory_order_acq_rel))
        {
            auto used = liveContextSlots.load (std::memory_order_acquire);

            // A failed exchange reloads the count, so it is never lowered. Refilling slot 1 while
            // the count is 3 skips the loop, as 3 is not below 2.
            while (used < i + 1
                   && ! liveContextSlots.compare_exchange_weak (used, i + 1, std::memory_order_acq_rel))
            {
            }

            return true;
        }
    }

    std::fprintf (stderr, "ZephrinCommon: no room for more than %d plug-in instances.\n", maxLiveContexts);
    return false;
}

void UnregisterZephrinObjects (ZephrinObjects* context)
{
    if (context == nullptr)
        return;

    const auto used = liveContextSlots.load (std::memory_order_acquire);

    // Goes through all used slots without stopping at a match, so no copy of the context stays
    // behind. Emptied slots are free for later registrations.
    for (int i = 0; i < used; ++i)
    {
        // Set anew for each slot, because a failed exchange overwrites it with what the slot held.
        auto* expected = context;
        liveContexts[i].compare_exchange_strong (expected, nullptr, std::memory_order_acq_rel);
    }
}

void JavaEngine_OutputDebug (JNIEnv* env, jobject, jstring text)
{
    if (env == nullptr || text == nullptr)
        return;

    const StringChars chars (env, text);

    if (chars.get() != nullptr)
        std::puts (chars.get());
}

void JavaEngine_PrepareProcessor (JNIEnv*, jobject)
{
    // The register belongs to the calling thread, so this has to run on the thread that will
    // process audio. Its other bits, such as the rounding mode, are kept.
    const auto current = _mm_getcsr();
    const auto wanted = current | flushToZeroAndDenormalsAreZero;

    if (wanted != current)
        _mm_setcsr (wanted);
}

jstring JavaEngine_GetApplicationPath (JNIEnv* env, jobject)
{
    return newFolderString (env, gApplicationPath);
}

jstring JavaEngine_GetLibraryPath (JNIEnv* env, jobject)
{
    return newFolderString (env, gLibraryPath);
}

jstring JavaEngine_GetDocumentsPath (JNIEnv* env, jobject)
{
    return newFolderString (env, gDocumentsPath);
}

jstring JavaEngine_GetRecordingPath (JNIEnv* env, jobject)
{
    return newFolderString (env, gRecordingPath);
}

void JavaEngine_LogFromJava (JNIEnv* env, jobject object, jstring text)
{
    JavaEngine_OutputDebug (env, object, text);
}

void JavaEngine_LogErrorFromJava (JNIEnv* env, jobject object, jstring text)
{
    JavaEngine_OutputDebug (env, object, text);
}

// Shows no menu: whatever the arguments, it prints the message and returns 0.
jint JavaEngine_ShowDropDownMenu (JNIEnv* env, jobject object, jobjectArray, jint, jobject)
{
    if (env == nullptr)
        return 0;

    // May be null when memory runs out; JavaEngine_OutputDebug then prints nothing.
    const LocalRef<jstring> text (env, env->NewStringUTF (deprecatedMenuText));
    JavaEngine_OutputDebug (env, object, text.get());
    return 0;
}

jbyteArray JavaEngine_GetClassData (JNIEnv* env, jobject loader, jstring className)
{
    if (env == nullptr || loader == nullptr)
        return nullptr;

    const LocalRef<jclass> type (env, env->GetObjectClass (loader));

    if (type.get() == nullptr)
        return nullptr;

    // If the field is missing, NoSuchFieldError stays pending and the Java caller sees it along
    // with the null result.
    const auto field = env->GetFieldID (type.get(), "zephrinClassLoaderCommon", "J");

    if (field == nullptr)
        return nullptr;

    const auto address = env->GetLongField (loader, field);

    if (address == 0)
        return nullptr;

    // A cast from an integer adjusts no pointer, so the field must hold the address of the
    // engine's ZephrinClassLoaderCommon part itself.
    auto* engine = reinterpret_cast<ZephrinClassLoaderCommon*> (static_cast<uintptr_t> (address));
    return engine->JavaEngine_GetClassData (env, loader, className);
}
}
