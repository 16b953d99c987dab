# Fails unless every binary in BINARIES has RUNPATH $ORIGIN and no NEEDED entry for the libraries
# that must only be opened at run time.
find_program(READELF readelf REQUIRED)
set(forbidden libcopendaq.so libmossbrine_plugin.so libdaq_sdk.so)
foreach(binary IN LISTS BINARIES)
    execute_process(COMMAND "${READELF}" -d "${binary}" OUTPUT_VARIABLE dynamic
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "readelf -d failed on ${binary}")
    endif()
    foreach(library IN LISTS forbidden)
        string(FIND "${dynamic}" "Shared library: [${library}]" at)
        if(NOT at EQUAL -1)
            message(FATAL_ERROR "${binary} links ${library}")
        endif()
    endforeach()
    # $ORIGIN as one of the folders (a sanitized build adds its runtime's).
    if(NOT dynamic MATCHES "\\(RUNPATH\\)[^\n]*[[:]\\$ORIGIN[]:]")
        message(FATAL_ERROR "${binary} lacks RUNPATH $ORIGIN")
    endif()
endforeach()
message(STATUS "Checked: ${BINARIES}")
