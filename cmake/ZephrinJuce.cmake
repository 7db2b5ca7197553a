# JUCE's modules are interface libraries whose sources compile into every target that links
# them. They are compiled once here, into one static library; the system's library, the
# plug-ins and the tests take only its headers, definitions and link line.

pkg_check_modules (ZEPHRIN_CODECS REQUIRED IMPORTED_TARGET
    flac vorbis vorbisfile vorbisenc ogg libpng libjpeg libturbojpeg zlib libcurl)

set (ZEPHRIN_JUCE_MODULES
    juce::juce_core
    juce::juce_events
    juce::juce_data_structures
    juce::juce_graphics
    juce::juce_gui_basics
    juce::juce_gui_extra
    juce::juce_audio_basics
    juce::juce_audio_devices
    juce::juce_audio_formats
    juce::juce_audio_processors
    juce::juce_audio_utils
    juce::juce_opengl
    juce::juce_cryptography)

add_library (zephrin_juce STATIC)

target_link_libraries (zephrin_juce
    PRIVATE
        ${ZEPHRIN_JUCE_MODULES}
    PUBLIC
        PkgConfig::ZEPHRIN_CODECS
        juce::juce_recommended_config_flags
        juce::juce_recommended_lto_flags)

# Module settings change class layouts, so every consumer must see the same ones.
target_compile_definitions (zephrin_juce PUBLIC
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_USE_CURL=1
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
    JUCE_WEB_BROWSER=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_LV2=1
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_INCLUDE_FLAC_CODE=0
    JUCE_INCLUDE_OGGVORBIS_CODE=0
    JUCE_INCLUDE_PNGLIB_CODE=0
    JUCE_INCLUDE_JPEGLIB_CODE=0
    JUCE_INCLUDE_ZLIB_CODE=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)


# Republish what the modules give their users, minus their sources.
foreach (module IN LISTS ZEPHRIN_JUCE_MODULES)
    target_include_directories (zephrin_juce SYSTEM PUBLIC
        $<TARGET_PROPERTY:${module},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions (zephrin_juce PUBLIC
        $<TARGET_PROPERTY:${module},INTERFACE_COMPILE_DEFINITIONS>)
endforeach()

set_target_properties (zephrin_juce PROPERTIES POSITION_INDEPENDENT_CODE ON)

# JACK comes from our own device type (media/JackAudioDeviceType), not JUCE's.
get_target_property (zephrinDeviceSources juce::juce_audio_devices INTERFACE_SOURCES)
set_property (SOURCE ${zephrinDeviceSources} APPEND PROPERTY COMPILE_DEFINITIONS JUCE_JACK=0)

# Module sounds may be MP3: JUCE's own decoder, registered after the other basic formats.
get_target_property (zephrinFormatSources juce::juce_audio_formats INTERFACE_SOURCES)
set_property (SOURCE ${zephrinFormatSources} APPEND PROPERTY COMPILE_DEFINITIONS
    JUCE_USE_MP3AUDIOFORMAT=1)
if (ZEPHRIN_FUZZ)
    # The sound fuzzer reaches the formats' parsers, which are to be seen and checked too. Their
    # undefined behaviour is reported and the run goes on (the MP3 decoder writes past a row of
    # its own arrays); memory errors still end it, as undefined behaviour in our code does.
    set_property (SOURCE ${zephrinFormatSources} APPEND PROPERTY COMPILE_OPTIONS
        -fsanitize=fuzzer-no-link,address,undefined -fsanitize-recover=undefined)
endif()

# JUCE's GIF reader indexes its code buffer at -2 on the first block (its built-in dragging-hand
# cursor is a GIF), which the bounds check stops. Only that one check is left out, only for JUCE.
# Its FLAC reader shifts negative samples left to scale them, which C++17 calls undefined and
# every compiler does as intended: the shift check is left out of JUCE's audio formats alone.
if (ZEPHRIN_SANITIZE)
    get_target_property (zephrinGraphicsSources juce::juce_graphics INTERFACE_SOURCES)
    set_source_files_properties (${zephrinGraphicsSources}
        PROPERTIES COMPILE_OPTIONS -fno-sanitize=bounds)
    set_property (SOURCE ${zephrinFormatSources} APPEND PROPERTY COMPILE_OPTIONS -fno-sanitize=shift-base)
    # A VST3 plug-in's interfaces are COM objects, which a plug-in written in C builds with
    # tables of its own rather than C++ virtual tables: the dynamic type check would stop every
    # call JUCE's VST3 hosting makes into one. The LV2 libraries JUCE bundles sort a plug-in's
    # empty list of saved properties by a null pointer and a count of zero.
    get_target_property (zephrinProcessorSources juce::juce_audio_processors INTERFACE_SOURCES)
    foreach (source IN LISTS zephrinProcessorSources)
        if (source MATCHES "juce_audio_processors_lv2_libs\\.cpp$")
            set_property (SOURCE "${source}" APPEND PROPERTY COMPILE_OPTIONS -fno-sanitize=nonnull-attribute)
        elseif (source MATCHES "juce_audio_processors\\.cpp$")
            set_property (SOURCE "${source}" APPEND PROPERTY COMPILE_OPTIONS -fno-sanitize=vptr)
        endif()
    endforeach()
endif()

# juce_add_binary_data, but regenerated only when an input changes: JUCE's version rewrites its
# list of inputs at every configure, and its generator leaves unchanged outputs alone, so Make
# would rerun it at every build. Same arguments, same generated names.
function (zephrin_add_binary_data target)
    cmake_parse_arguments (ARG "" "NAMESPACE;HEADER_NAME" "SOURCES" ${ARGN})
    set (folder "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_${target}/JuceLibraryCode")
    set (outputs)
    list (LENGTH ARG_SOURCES count)
    foreach (index RANGE 1 ${count})
        list (APPEND outputs "${folder}/BinaryData${index}.cpp")
    endforeach()
    list (APPEND outputs "${folder}/${ARG_HEADER_NAME}")

    set (inputs)
    set (inputList "")
    foreach (source IN LISTS ARG_SOURCES)
        get_filename_component (source "${source}" ABSOLUTE)
        list (APPEND inputs "${source}")
        string (APPEND inputList "${source}\n")
    endforeach()
    set (inputListFile "${folder}/input_file_list")
    file (CONFIGURE OUTPUT "${inputListFile}" CONTENT "${inputList}")

    add_custom_command (
        OUTPUT ${outputs}
        COMMAND juce::juceaide binarydata "${ARG_NAMESPACE}" "${ARG_HEADER_NAME}" "${folder}" "${inputListFile}"
        COMMAND "${CMAKE_COMMAND}" -E touch ${outputs}
        DEPENDS "${inputListFile}" ${inputs}
        COMMENT "Generating the binary data ${ARG_NAMESPACE}"
        VERBATIM)

    add_library (${target} STATIC ${outputs})
    target_include_directories (${target} INTERFACE "${folder}")
    target_compile_features (${target} PRIVATE cxx_std_17)
endfunction()
