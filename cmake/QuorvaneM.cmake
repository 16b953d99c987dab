# Shared build rules for every component of the tree.

add_library(quorvanem_warnings INTERFACE)
target_compile_options(quorvanem_warnings INTERFACE
    -Wall -Wextra -Wpedantic
    $<$<BOOL:${QUORVANEM_WERROR}>:-Werror>)

if(QUORVANEM_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# quorvanem_component_options(<target>): warnings for our own targets.
function(quorvanem_component_options target)
    target_link_libraries(${target} PRIVATE quorvanem_warnings)
endfunction()

# quorvanem_add_test(<name> [QT_MAIN] SOURCES ... [LIBS ...] [ENV ...])
# One GoogleTest executable per component, discovered by CTest. QT_MAIN runs the
# tests inside a QApplication (offscreen), for event loops and widgets.
function(quorvanem_add_test name)
    if(NOT QUORVANEM_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "QT_MAIN" "" "SOURCES;LIBS;ENV" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    if(ARG_QT_MAIN)
        set(test_main quorvane_qt_test_main)
    else()
        set(test_main GTest::gtest_main)
    endif()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock ${test_main})
    quorvanem_component_options(${name})
    gtest_discover_tests(${name}
        WORKING_DIRECTORY "${QUORVANEM_OUTPUT_DIR}"
        DISCOVERY_TIMEOUT 60
        # Parameter values print as raw bytes (addresses included): keep them out of the names,
        # so every test can be run again by name.
        NO_PRETTY_VALUES
        PROPERTIES ENVIRONMENT "QUORVANEM_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/data;${ARG_ENV}")
endfunction()

# quorvanem_add_benchmark(<name> SOURCES ... [LIBS ...]): built, not run by the tests.
function(quorvanem_add_benchmark name)
    if(NOT QUORVANEM_BUILD_BENCH)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
    quorvanem_component_options(${name})
endfunction()
