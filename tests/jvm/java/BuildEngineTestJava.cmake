# Builds the Java of the engine tests (run with cmake -P):
#   engine-test-api.jar                 the stand-in module API with what the engine calls on it
#   engine-test-api-without-values.jar  the same without zephrin/core/Values
#   module-classes/, engine-test-modules.jar
#                                       test module classes, never on the class path: the engine
#                                       hands their bytes to Java.
# The API overlay replaces or adds files of java/src; the native declarations are added by the
# same generator as for zephrin.jar.
# Inputs: JAVA_SOURCE_DIR OVERLAY_DIR MODULES_DIR TABLE GENERATOR PYTHON JAVAC JAR OUT_DIR

function (run)
    execute_process (COMMAND ${ARGN} RESULT_VARIABLE result)
    if (NOT result EQUAL 0)
        message (FATAL_ERROR "failed (${result}): ${ARGN}")
    endif()
endfunction()

file (REMOVE_RECURSE "${OUT_DIR}")
file (MAKE_DIRECTORY "${OUT_DIR}")

file (COPY "${JAVA_SOURCE_DIR}/" DESTINATION "${OUT_DIR}/api-src")
# A copy is skipped when the destination has the same time stamp, as files of a fresh clone do:
# the overlay's files replace the originals explicitly.
file (GLOB_RECURSE overlayFiles RELATIVE "${OVERLAY_DIR}" "${OVERLAY_DIR}/*")
foreach (overlayFile IN LISTS overlayFiles)
    file (REMOVE "${OUT_DIR}/api-src/${overlayFile}")
endforeach()
file (COPY "${OVERLAY_DIR}/" DESTINATION "${OUT_DIR}/api-src")
run ("${PYTHON}" "${GENERATOR}" java --table "${TABLE}" --src "${OUT_DIR}/api-src" --out "${OUT_DIR}/api-gen")

file (GLOB_RECURSE apiSources "${OUT_DIR}/api-gen/*.java")
run ("${JAVAC}" --release 17 -encoding UTF-8 -nowarn -d "${OUT_DIR}/api-classes" ${apiSources})
run ("${JAR}" --create --file "${OUT_DIR}/engine-test-api.jar" -C "${OUT_DIR}/api-classes" .)

file (COPY "${OUT_DIR}/api-classes/" DESTINATION "${OUT_DIR}/api-classes-without-values")
file (REMOVE "${OUT_DIR}/api-classes-without-values/zephrin/core/Values.class")
run ("${JAR}" --create --file "${OUT_DIR}/engine-test-api-without-values.jar" -C "${OUT_DIR}/api-classes-without-values" .)

file (GLOB_RECURSE moduleSources "${MODULES_DIR}/*.java")
run ("${JAVAC}" --release 17 -encoding UTF-8 -g -cp "${OUT_DIR}/api-classes" -d "${OUT_DIR}/module-classes" ${moduleSources})
run ("${JAR}" --create --file "${OUT_DIR}/engine-test-modules.jar" -C "${OUT_DIR}/module-classes" .)
