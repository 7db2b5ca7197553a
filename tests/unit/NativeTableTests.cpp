/*
 * Checks the entry library's exports and the native method table that describes them. The first
 * tests read the library as an ELF file without loading it, and compare its defined symbols and
 * needed libraries with the expected ones. The table tests check the order of the classes, the
 * interface slots, the result types and the names that depart from the usual pattern. The last
 * tests open the library with dlopen and call its functions through the handle. The flag and the
 * context table they touch belong to the loaded library, not to one test, so the tests must allow
 * for state that is already there.
 */
#include "ZephrinCommonLibrary.h"
#include "ZephrinNativeTable.h"
#include "ZephrinVersion.h"
#include "core/ZephrinObjects.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
/** The defined dynamic symbols and the needed libraries of an ELF64 shared library. */
struct DynamicSection
{
    std::set<std::string> definedSymbols;
    std::vector<std::string> neededLibraries;
    // Empty after a successful read. The other fields are to be trusted only then, so callers
    // check this first.
    std::string error;
};

// Reads the whole file and walks its section headers. Unlike dlsym, which needs a name to look
// for, this lists what the library exports, so unexpected symbols show up too.
DynamicSection readDynamicSection (const char* path)
{
    DynamicSection result;
    std::ifstream file (path, std::ios::binary);
    const std::vector<char> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());

    // The size is tested first, so the header fields used below lie within the bytes that were
    // read.
    if (bytes.size() < sizeof (Elf64_Ehdr) || std::memcmp (bytes.data(), ELFMAG, SELFMAG) != 0
        || bytes[EI_CLASS] != ELFCLASS64)
    {
        result.error = "not an ELF64 file";
        return result;
    }

    // Subtracts instead of adding offset and size, because the sum could wrap round. With an
    // offset of 2^64 - 1 and a size of 2, the sum would be 1 and seem to fit.
    const auto inFile = [&bytes] (uint64_t offset, uint64_t size) { return offset <= bytes.size() && size <= bytes.size() - offset; };
    const auto* header = reinterpret_cast<const Elf64_Ehdr*> (bytes.data());

    // The count is widened before the multiplication, so the table's size is worked out in 64
    // bits.
    if (! inFile (header->e_shoff, (uint64_t) header->e_shnum * sizeof (Elf64_Shdr)))
    {
        result.error = "section table outside the file";
        return result;
    }

    const auto* sections = reinterpret_cast<const Elf64_Shdr*> (bytes.data() + header->e_shoff);
    // Reads the name up to its terminating zero. An offset beyond the string table gives an empty
    // name.
    const auto stringAt = [&] (const Elf64_Shdr& strings, uint64_t offset)
    {
        return offset < strings.sh_size ? std::string (bytes.data() + strings.sh_offset + offset) : std::string();
    };

    for (int i = 0; i < header->e_shnum; ++i)
    {
        const auto& section = sections[i];

        // For these two section types, sh_link is the index of the string table that holds their
        // names. It is checked here because it is used as an index just below.
        if ((section.sh_type != SHT_DYNSYM && section.sh_type != SHT_DYNAMIC) || section.sh_link >= header->e_shnum
            || ! inFile (section.sh_offset, section.sh_size))
            continue;

        const auto& strings = sections[section.sh_link];

        if (section.sh_type == SHT_DYNSYM)
        {
            const auto* symbols = reinterpret_cast<const Elf64_Sym*> (bytes.data() + section.sh_offset);

            // Entry 0 of an ELF symbol table is reserved, so the loop starts at 1. Undefined
            // symbols are imports that the library expects from elsewhere, not exports.
            for (size_t s = 1; s < section.sh_size / sizeof (Elf64_Sym); ++s)
                if (symbols[s].st_shndx != SHN_UNDEF)
                    result.definedSymbols.insert (stringAt (strings, symbols[s].st_name));
        }
        else
        {
            const auto* entries = reinterpret_cast<const Elf64_Dyn*> (bytes.data() + section.sh_offset);

            // DT_NULL ends the list, and the section may have unused entries after it.
            for (size_t e = 0; e < section.sh_size / sizeof (Elf64_Dyn) && entries[e].d_tag != DT_NULL; ++e)
                if (entries[e].d_tag == DT_NEEDED)
                    result.neededLibraries.push_back (stringAt (strings, entries[e].d_un.d_val));
        }
    }

    return result;
}

// Lists the names that are absent from the other set, so an empty text means that all were found.
// Comparing in both directions proves the sets equal, and a failure names the culprits.
std::string missingFrom (const std::set<std::string>& names, const std::set<std::string>& from)
{
    std::string text;

    for (const auto& name : names)
        if (from.count (name) == 0)
            text += name + " ";

    return text;
}

TEST (EntryLibraryExports, ExactlyTheEntryPointsAndNothingElse)
{
    const auto library = readDynamicSection (ZEPHRIN_COMMON_LIBRARY);
    ASSERT_EQ (library.error, "");

    // Being a set, it counts names and not rows. OutputDebug and Log, for example, are two rows
    // that both lead to JavaEngine_LogFromJava.
    std::set<std::string> expected (std::begin (unboundLibraryExports), std::end (unboundLibraryExports));

    for (const auto& row : nativeMethodTable)
        expected.insert (row.exportName);

    EXPECT_EQ (missingFrom (expected, library.definedSymbols), "") << "missing exports";
    EXPECT_EQ (missingFrom (library.definedSymbols, expected), "") << "exports that should be hidden";

    // 5 state functions, 5 variables, 2 context-table functions, 10 engine natives, 289 trampolines.
    EXPECT_EQ (library.definedSymbols.size(), 311u);
    // rfind with position 0 can only match at the start, which makes it a test for the prefix.
    EXPECT_EQ (std::count_if (library.definedSymbols.begin(), library.definedSymbols.end(),
                              [] (const std::string& s) { return s.rfind ("JavaEngine_", 0) == 0; }), 10);
}

TEST (EntryLibraryExports, NeedsNoLibraryOfThePlugins)
{
    const auto library = readDynamicSection (ZEPHRIN_COMMON_LIBRARY);
    ASSERT_EQ (library.error, "");
    // With an empty list the loop below would pass without checking anything.
    ASSERT_FALSE (library.neededLibraries.empty());

    // The C library, and the sanitizer run-times when the build is instrumented.
    const std::vector<std::string> allowed { "libc.so.", "libasan.so.", "libubsan.so.", "libstdc++.so.", "libm.so.", "libgcc_s.so." };

    // The allowed prefixes end in a dot, so "libc.so." accepts "libc.so.6" whatever the version
    // number, but not a library whose name merely begins with "libc".
    for (const auto& needed : library.neededLibraries)
        EXPECT_TRUE (std::any_of (allowed.begin(), allowed.end(), [&] (const std::string& prefix) { return needed.rfind (prefix, 0) == 0; }))
            << needed;

#if ! ZEPHRIN_SANITIZED
    // Without sanitizers none of the other allowed libraries may appear.
    EXPECT_EQ (library.neededLibraries, std::vector<std::string> { "libc.so.6" });
#endif
}

TEST (NativeMethodTable, ClassesAndCountsInRegistrationOrder)
{
    const std::vector<std::pair<std::string, int>> expected {
        { "ZephrinSystem", 9 }, { "ZephrinClassLoader", 1 }, { "ZephrinModule", 28 }, { "ZephrinComponent", 12 },
        { "Jack", 2 }, { "MultiJack", 1 }, { "ZephrinKnob", 10 }, { "ZephrinButton", 12 }, { "ZephrinToggle", 3 },
        { "ZephrinSwitch", 4 }, { "ZephrinSlider", 10 }, { "ZephrinLED", 4 }, { "ZephrinVUMeter", 1 },
        { "ZephrinCanvas", 4 }, { "ZephrinDigitalCounter", 4 }, { "ZephrinImage", 12 }, { "ZephrinLabel", 20 },
        { "ZephrinAnalogVUMeter", 1 }, { "ZephrinSound", 18 }, { "ZephrinSoundView", 6 }, { "ZephrinScrollbar", 8 },
        { "ZephrinPluginHost", 29 }, { "ZephrinRemoteControl", 8 }, { "ZephrinKeyboard", 22 },
        { "ZephrinRectangle", 5 }, { "ZephrinEllipse", 4 }, { "ZephrinLine", 9 }, { "ZephrinCurve", 17 },
        { "ZephrinAudioDevice", 10 }, { "ZephrinViewport", 26 },
    };

    std::vector<std::pair<std::string, int>> actual;

    for (const auto& row : nativeMethodTable)
    {
        const std::string name = std::string (row.className).substr (std::strlen ("zephrin/core/"));

        // A new entry starts whenever the class changes from one row to the next. A class whose
        // rows were split into two runs would therefore appear twice and fail the comparison, so
        // the test covers grouping and order as well as counts.
        if (actual.empty() || actual.back().first != name)
            actual.push_back ({ name, 0 });

        ++actual.back().second;
    }

    EXPECT_EQ (actual, expected);
    EXPECT_EQ (nativeMethodCount, 300);
}

TEST (NativeMethodTable, InterfaceSlotsAndResultKinds)
{
    // Ordered by slot, so the first and last entries are the lowest and the highest slot.
    std::map<int, std::string> exportOfSlot;
    std::map<char, int> resultKinds;

    for (const auto& row : nativeMethodTable)
    {
        // Slot 0 marks rows that have no interface slot. Their exports carry the JavaEngine_
        // prefix, and they are left out of the counts below.
        if (row.slot == 0)
        {
            EXPECT_EQ (std::string (row.exportName).rfind ("JavaEngine_", 0), 0u) << row.exportName;
            continue;
        }

        // insert keeps an entry that is already there. Two rows may share a slot only if they name
        // the same export, as ZephrinKnob's SetDialRingSkin and _SetRingSkin do, and such a slot
        // is counted once.
        const auto [entry, added] = exportOfSlot.insert ({ row.slot, row.exportName });
        EXPECT_EQ (entry->second, row.exportName) << "slot " << row.slot << " serves two exports";

        if (added)
        {
            // The character after the closing bracket of a JNI signature is the result type:
            // "(I)Z" gives Z. Arrays start with '[' and are counted with the objects under L.
            const char kind = std::strchr (row.signature, ')')[1];
            ++resultKinds[kind == '[' ? 'L' : kind];
        }
    }

    EXPECT_EQ (interfaceMethodCount, 289);
    ASSERT_EQ (exportOfSlot.size(), 289u);
    // 289 different slots with 1 as the lowest and 289 as the highest leave no gap in the
    // numbering.
    EXPECT_EQ (exportOfSlot.begin()->first, 1);
    EXPECT_EQ (exportOfSlot.rbegin()->first, 289);
    EXPECT_EQ (resultKinds, (std::map<char, int> { { 'V', 183 }, { 'Z', 28 }, { 'I', 24 }, { 'J', 26 }, { 'L', 23 }, { 'F', 3 }, { 'D', 2 } }));

    // Slot order follows the families, not the Java order, where the two differ.
    EXPECT_EQ (exportOfSlot[1], "JavaModule_SetMouseCursor");
    EXPECT_EQ (exportOfSlot[17], "JavaModule_GetScreenScale");
    EXPECT_EQ (exportOfSlot[28], "JavaModule_GetCurrentKeyStates");
    EXPECT_EQ (exportOfSlot[29], "ZephrinAnalogVUMeter_CreateAnalogVUMeterGUIObject");
    EXPECT_EQ (exportOfSlot[49], "ZephrinComponent_SetEnabled");
    EXPECT_EQ (exportOfSlot[289], "ZephrinCurve_SetControlPoint2");
}

TEST (NativeMethodTable, IrregularExportNames)
{
    // The signature is part of the key because some methods are overloaded. LoadVariation, for
    // example, leads to one export for a number and to another for a string.
    const struct
    {
        const char* className;
        const char* method;
        const char* signature;
        const char* exportName;
    } cases[] = {
        { "ZephrinSystem", "OutputDebug", "(Ljava/lang/String;)V", "JavaEngine_LogFromJava" },
        { "ZephrinSystem", "Log", "(Ljava/lang/String;)V", "JavaEngine_LogFromJava" },
        { "ZephrinSystem", "ShowDropDownMenu", "([Ljava/lang/String;ILzephrin/core/ZephrinComponent;)I", "JavaEngine_ShowDropDownMenu" },
        { "ZephrinModule", "ShowDropDownMenu", "([Ljava/lang/String;ILzephrin/core/ZephrinComponent;)I", "JavaModule_ShowDropDownMenu" },
        { "ZephrinKnob", "SetDialRingSkin", "(Ljava/lang/String;)V", "ZephrinKnob_SetDialRingSkin" },
        { "ZephrinKnob", "_SetRingSkin", "(Ljava/lang/String;)V", "ZephrinKnob_SetDialRingSkin" },
        { "ZephrinModule", "CreateUndoNode", "(Ljava/lang/String;Ljava/lang/String;DD)V", "JavaModule_CreateUndoNode" },
        { "ZephrinModule", "CreateUndoNode", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/Object;Ljava/lang/Object;)V", "JavaModule_CreateUndoNodeObj" },
        { "ZephrinModule", "LoadVariation", "(I)Z", "JavaModule_LoadVariationNumber" },
        { "ZephrinModule", "LoadVariation", "(Ljava/lang/String;)Z", "JavaModule_LoadVariationName" },
        { "ZephrinModule", "DeleteVariation", "(I)Z", "JavaModule_DeleteVariationNumber" },
        { "ZephrinModule", "DeleteVariation", "(Ljava/lang/String;)Z", "JavaModule_DeleteVariationName" },
        { "ZephrinModule", "RegisterFileTypesForFileDrop", "(Ljava/lang/String;)V", "JavaModule_RegisterFileTypeForFileDrop" },
        { "ZephrinToggle", "_SetButtonToggledStateImageOverlay", "(Ljava/lang/String;I)V", "ZephrinToggle_SetToggledStateImageOverlay" },
        { "ZephrinLabel", "SetHorizontalScale", "(D)V", "ZephrinLabel_SetHorizScale" },
        { "ZephrinSoundView", "SetColors", "(IIIIIIIIIIII)V", "ZephrinSoundView_SetSVColors" },
        { "ZephrinViewport", "AddZeZephrinComponent", "(Lzephrin/core/ZephrinComponent;II)Z", "ZephrinViewport_AddZephrinComponent" },
        { "ZephrinSlider", "SetSliderSize", "(II)V", "ZephrinSlider__SetSliderSize" },
        { "ZephrinScrollbar", "_SetThumbCornerSize", "(D)V", "ZephrinScrollbar__SetThumbCornerSize" },
        { "ZephrinRectangle", "SetCornerSizeNative", "(I)V", "ZephrinRectangle_SetCornerSize" },
        { "ZephrinCurve", "SetRangeNative", "(FF)V", "ZephrinCurve_SetRange" },
        { "ZephrinLine", "SetLineColorNative", "(IIII)V", "ZephrinLine_SetLineColorNative" },
        { "ZephrinCanvas", "CreateImageGUIObject", "(JII)J", "ZephrinCanvas_CreateImageGUIObject" },
        { "ZephrinImage", "CreateImageGUIObject", "(JZ)J", "ZephrinImage_CreateImageGUIObject" },
    };

    for (const auto& c : cases)
    {
        const auto className = std::string ("zephrin/core/") + c.className;
        const auto* row = std::find_if (std::begin (nativeMethodTable), std::end (nativeMethodTable), [&] (const NativeMethodRow& r)
        {
            return className == r.className && std::strcmp (r.methodName, c.method) == 0 && std::strcmp (r.signature, c.signature) == 0;
        });

        // Ends the test if no row matches, since the next line reads through the pointer.
        ASSERT_NE (row, std::end (nativeMethodTable)) << c.className << "." << c.method << c.signature;
        EXPECT_STREQ (row->exportName, c.exportName) << c.className << "." << c.method << c.signature;
    }

    // Exactly 48 rows depart from "family, underscore, method without its leading underscore".
    const std::map<std::string, std::string> families {
        { "ZephrinSystem", "JavaEngine" }, { "ZephrinClassLoader", "JavaEngine" }, { "ZephrinModule", "JavaModule" },
        { "Jack", "ZephrinJack" }, { "MultiJack", "ZephrinMultiJack" },
    };
    // Counts the rows whose export differs from the name built by the rule. The families map lists
    // only classes whose prefix is not their own name; the others fall back to the class name.
    int irregular = 0;

    for (const auto& row : nativeMethodTable)
    {
        const std::string simpleName = std::string (row.className).substr (std::strlen ("zephrin/core/"));
        const auto family = families.count (simpleName) != 0 ? families.at (simpleName) : simpleName;
        std::string method = row.methodName;

        // Removes one underscore only. _SetRingSkin of ZephrinKnob becomes
        // ZephrinKnob_SetRingSkin, which differs from its export ZephrinKnob_SetDialRingSkin and
        // is counted. ZephrinLine's SetLineColorNative follows the rule and is not counted, though
        // it is listed above.
        if (method[0] == '_')
            method.erase (0, 1);

        irregular += (family + "_" + method != row.exportName) ? 1 : 0;
    }

    EXPECT_EQ (irregular, 48);
}

/** The entry library opened as the engine opens it. */
class EntryLibraryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // RTLD_NOW resolves the references at once, so a missing function shows here and not at a
        // later call. RTLD_LOCAL keeps the symbols out of the global scope, so they have to be
        // looked up through the handle.
        handle = dlopen (ZEPHRIN_COMMON_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (handle, nullptr) << dlerror();
    }

    void TearDown() override
    {
        // The tear-down also runs when the set-up failed, and then there is no handle to close.
        if (handle != nullptr)
            dlclose (handle);
    }

    // Function is the pointer type taken from the header's declaration with decltype, which does
    // not itself link to the function. A name that is not exported gives a null pointer.
    template <typename Function>
    Function find (const char* name)
    {
        return reinterpret_cast<Function> (dlsym (handle, name));
    }

    void* handle = nullptr;
};

TEST_F (EntryLibraryTest, VersionAndRegistrationFlag)
{
    EXPECT_EQ (find<decltype (&GetLibraryVersion)> ("GetLibraryVersion")(), ZEPHRIN_VERSION_NUMBER);

    auto isInitialized = find<decltype (&IsInitialized)> ("IsInitialized");
    ASSERT_NE (isInitialized, nullptr);

    // The test needs the flag clear at its start and does not reset it afterwards. If something in
    // this process has already set it, the change can no longer be seen, so the test is skipped.
    if (isInitialized())
        GTEST_SKIP() << "needs a process of its own";

    find<decltype (&SetInitialized)> ("SetInitialized")();
    EXPECT_TRUE (isInitialized());
    // The variable is exported as well as the function, and both must show the same state.
    EXPECT_TRUE (*static_cast<bool*> (dlsym (handle, "gIsInitialized")));
}

TEST_F (EntryLibraryTest, ContextTableRefusesNullAndReportsWhenFull)
{
    auto registerContext = find<decltype (&RegisterZephrinObjects)> ("RegisterZephrinObjects");
    auto unregisterContext = find<decltype (&UnregisterZephrinObjects)> ("UnregisterZephrinObjects");
    ASSERT_NE (registerContext, nullptr);
    ASSERT_NE (unregisterContext, nullptr);

    EXPECT_FALSE (registerContext (nullptr));
    unregisterContext (nullptr);

    // More contexts than the table has places, so it is sure to fill up. The addresses are
    // registered, so the vector must not grow or be moved while they are in use.
    std::vector<ZephrinObjects> contexts (2000);
    int accepted = 0;

    // Registering one context again takes no second place.
    for (int repeat = 0; repeat < 3; ++repeat)
        accepted += registerContext (&contexts[0]) ? 1 : 0;

    // Stops at the first refusal, which is not counted.
    for (size_t i = 1; i < contexts.size() && registerContext (&contexts[i]); ++i)
        ++accepted;

    // The three calls with contexts[0] were all accepted but took one place. With the 1023 others,
    // the table holds 1024 contexts.
    EXPECT_EQ (accepted, 3 + 1023);
    EXPECT_FALSE (registerContext (&contexts.back()));

    // A freed place is taken again.
    unregisterContext (&contexts[500]);
    EXPECT_TRUE (registerContext (&contexts.back()));

    // Empties the table before the vector goes, as the library would otherwise keep pointers to
    // dead objects. The loop also passes contexts that were never accepted or are already removed,
    // which must do no harm.
    for (auto& context : contexts)
        unregisterContext (&context);

    EXPECT_TRUE (registerContext (&contexts[0]));
    unregisterContext (&contexts[0]);
}
}
