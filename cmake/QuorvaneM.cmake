# Shared build rules for every component of the tree.
include(CheckLinkerFlag)

set(QUORVANEM_DISCOVER_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/discover_tests.cmake")

add_library(quorvanem_warnings INTERFACE)
target_compile_options(quorvanem_warnings INTERFACE
    -Wall -Wextra -Wpedantic
    $<$<BOOL:${QUORVANEM_WERROR}>:-Werror>)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # A precompiled header that does not fit a target only costs time: the compiler then reads
    # the headers as text.
    target_compile_options(quorvanem_warnings INTERFACE -Wno-error=invalid-pch)
    # In a unity build every source is an included file, which this warning takes for a header.
    target_compile_options(quorvanem_warnings INTERFACE
        $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<BOOL:$<TARGET_PROPERTY:UNITY_BUILD>>>:-Wno-subobject-linkage>)
endif()

if(QUORVANEM_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        # clang 14's function-type check breaks the assembly of coroutine code; g++ has no
        # such check, so both compilers check the same.
        add_compile_options(-fno-sanitize=function)
        # One shared runtime, as with g++: shared libraries link with --no-undefined, and
        # the modules opened at run time use the executable's runtime.
        execute_process(COMMAND "${CMAKE_CXX_COMPILER}" --print-runtime-dir
                        OUTPUT_VARIABLE QUORVANEM_CLANG_RUNTIME_DIR OUTPUT_STRIP_TRAILING_WHITESPACE)
        add_link_options(-shared-libasan "LINKER:-rpath,${QUORVANEM_CLANG_RUNTIME_DIR}")
    endif()
endif()

# The fastest linker at hand: the tests are many executables and shared libraries.
if(QUORVANEM_LINKER STREQUAL "auto")
    set(linker_candidates mold lld)
elseif(QUORVANEM_LINKER STREQUAL "default")
    set(linker_candidates "")
else()
    set(linker_candidates ${QUORVANEM_LINKER})
endif()
foreach(linker IN LISTS linker_candidates)
    check_linker_flag(CXX "-fuse-ld=${linker}" QUORVANEM_LINKER_${linker}_WORKS)
    if(QUORVANEM_LINKER_${linker}_WORKS)
        add_link_options("-fuse-ld=${linker}")
        message(STATUS "Linking with ${linker}")
        break()
    endif()
endforeach()

# quorvanem_component_options(<target>): warnings for our own targets. Every target given here
# also gets the precompiled headers and the sanitizer defaults when the tree is complete
# (quorvanem_finish_targets below).
function(quorvanem_component_options target)
    target_link_libraries(${target} PRIVATE quorvanem_warnings)
    set_property(GLOBAL APPEND PROPERTY QUORVANEM_TARGETS ${target})
endfunction()

# quorvanem_add_test(<name> [QT_MAIN] [ISOLATED | BY_SUITE] SOURCES ... [LIBS ...] [ENV ...]
#                    [ISOLATED_SUITES ...] [SUITE_PROPERTIES <suite> <property> <value> ...])
# One GoogleTest executable per component. QT_MAIN runs the tests inside a QApplication
# (offscreen), for event loops and widgets. CTest runs the whole executable in one process (a
# CTest test named after the executable): a start and exit of a sanitized process (loading and
# relocating some hundred libraries, the leak check at exit) costs more than most tests. The leak
# checker still runs after every test (testing_support::installPerTestLeakCheck in both mains),
# so a leak fails the test that made it. The suites in ISOLATED_SUITES run one process per test
# ("<suite>.<test>"), for tests that need a fresh process; ISOLATED does so for every suite of
# the executable, BY_SUITE runs each suite in a process of its own ("<suite>.*"), for suites
# that each need a fresh simulated bench (it lives once per process). SUITE_PROPERTIES sets CTest
# properties (COST, RESOURCE_LOCK, ...) on a suite's tests; where suites share a process, their
# costs add up and their locks are all taken.
# QUORVANEM_TEST_GROUPING (executable, suite or test) sets what one process runs for every test
# executable that asks for nothing else; `test` runs every test apart, whatever was asked.
function(quorvanem_add_test name)
    if(NOT QUORVANEM_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "QT_MAIN;ISOLATED;BY_SUITE" ""
                          "SOURCES;LIBS;ENV;ISOLATED_SUITES;SUITE_PROPERTIES" ${ARGN})
    list(LENGTH ARG_SUITE_PROPERTIES count)
    math(EXPR rest "${count} % 3")
    if(NOT rest EQUAL 0)
        message(FATAL_ERROR "quorvanem_add_test(${name}): SUITE_PROPERTIES takes triples")
    endif()
    add_executable(${name} ${ARG_SOURCES})
    if(ARG_QT_MAIN)
        set(test_main quorvane_qt_test_main)
    else()
        set(test_main quorvane_test_main)
    endif()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock ${test_main})
    if(QUORVANEM_SANITIZE)
        # The undefined-behaviour checks belong to the code under test, which the libraries
        # bring; in a test's own code they only add compile time (a sixth to a quarter of it).
        target_compile_options(${name} PRIVATE -fno-sanitize=undefined)
    endif()
    # A position-dependent executable has no relocations of its own to apply at each start (over
    # a million in a sanitized one).
    target_link_options(${name} PRIVATE -no-pie)
    quorvanem_component_options(${name})

    # Listed after every link, and read by CTest.
    set(tests_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_tests.cmake")
    set(params_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_discovery.cmake")
    set(environment "QUORVANEM_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/data" ${ARG_ENV})
    set(grouping ${QUORVANEM_TEST_GROUPING})
    if(ARG_ISOLATED)
        set(grouping test)
    elseif(ARG_BY_SUITE AND NOT grouping STREQUAL "test")
        set(grouping suite)
    endif()
    file(CONFIGURE OUTPUT "${params_file}" CONTENT [==[
set(TEST_OUTPUT [[@tests_file@]])
set(TEST_WORKING_DIRECTORY [[@QUORVANEM_OUTPUT_DIR@]])
set(TEST_ENVIRONMENT [[@environment@]])
set(TEST_ISOLATED_SUITES [[@ARG_ISOLATED_SUITES@]])
set(TEST_TARGET [[@name@]])
set(TEST_GROUPING [[@grouping@]])
set(TEST_SUITE_PROPERTIES [[@ARG_SUITE_PROPERTIES@]])
]==] @ONLY)
    add_custom_command(OUTPUT "${tests_file}"
        COMMAND "${CMAKE_COMMAND}" "-DTEST_EXECUTABLE=$<TARGET_FILE:${name}>"
                "-DTEST_PARAMS=${params_file}" -P "${QUORVANEM_DISCOVER_SCRIPT}"
        DEPENDS ${name} "${params_file}" "${QUORVANEM_DISCOVER_SCRIPT}"
        COMMENT "Listing the tests of ${name}"
        VERBATIM)
    add_custom_target(${name}_listing ALL DEPENDS "${tests_file}")
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake")
    file(CONFIGURE OUTPUT "${include_file}" CONTENT [==[
if(EXISTS [[@tests_file@]])
    include([[@tests_file@]])
else()
    add_test(@name@_NOT_BUILT @name@_NOT_BUILT)
endif()
]==] @ONLY)
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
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

# quorvanem_add_fuzz_target(<name> SEEDS <folder> SOURCES ... [LIBS ...] [COVERAGE ...]
#                           [MAX_LEN <bytes>] [TIMEOUT <seconds>] [RSS_LIMIT <MB>]):
# a libFuzzer executable, built when QUORVANEM_FUZZ is on (clang, sanitizers: the dev and fuzz
# presets). SEEDS is the folder of sample inputs it starts from, relative to the calling folder.
# An input that takes longer than TIMEOUT (default 1 s) or a run whose memory grows past
# RSS_LIMIT (default 2048 MB, also the bound of one allocation) is a finding like a crash. Every
# target is listed in build/<preset>/fuzz_targets.txt with these figures, and test.sh runs each
# of them in turn for its share of the fuzzing time. COVERAGE names the libraries of ours that
# hold the code it explores (default: its LIBS); they are instrumented for coverage
# (quorvanem_finish_targets), what else it links is not: the instrumentation costs a fifth of a
# library's compile time and every comparison a call in every test that runs the library.
function(quorvanem_add_fuzz_target name)
    if(NOT QUORVANEM_FUZZ)
        return()
    endif()
    cmake_parse_arguments(ARG "" "SEEDS;MAX_LEN;TIMEOUT;RSS_LIMIT" "SOURCES;LIBS;COVERAGE" ${ARGN})
    if(NOT ARG_COVERAGE)
        set(ARG_COVERAGE ${ARG_LIBS})
    endif()
    if(NOT ARG_SEEDS OR NOT ARG_SOURCES)
        message(FATAL_ERROR "quorvanem_add_fuzz_target(${name}): SEEDS and SOURCES are required")
    endif()
    if(NOT ARG_MAX_LEN)
        set(ARG_MAX_LEN 4096)
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 1)
    endif()
    if(NOT ARG_RSS_LIMIT)
        set(ARG_RSS_LIMIT 2048)
    endif()
    foreach(figure MAX_LEN TIMEOUT RSS_LIMIT)
        if(NOT ARG_${figure} MATCHES "^[1-9][0-9]*$")
            message(FATAL_ERROR "quorvanem_add_fuzz_target(${name}): ${figure} is a whole number")
        endif()
    endforeach()
    cmake_path(ABSOLUTE_PATH ARG_SEEDS BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
    if(NOT IS_DIRECTORY "${ARG_SEEDS}")
        message(FATAL_ERROR "quorvanem_add_fuzz_target(${name}): no seed folder ${ARG_SEEDS}")
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
    # libFuzzer's archive by hand: with -fsanitize=fuzzer the driver puts libstdc++ before the
    # shared sanitizer runtime, which must load first.
    target_link_libraries(${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${QUORVANEM_LIBFUZZER}>"
                          ${ARG_LIBS})
    quorvanem_component_options(${name})
    add_dependencies(quorvanem_fuzz ${name})
    set_property(GLOBAL APPEND PROPERTY QUORVANEM_FUZZ_TARGETS ${name})
    set_property(TARGET ${name} PROPERTY QUORVANEM_FUZZ_COVERAGE ${ARG_COVERAGE})
    set_property(GLOBAL APPEND PROPERTY QUORVANEM_FUZZ_LINES
                 "${name}\t$<TARGET_FILE:${name}>\t${ARG_SEEDS}\t${ARG_MAX_LEN}\t${ARG_TIMEOUT}\t${ARG_RSS_LIMIT}")
endfunction()

if(QUORVANEM_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT QUORVANEM_SANITIZE)
        message(FATAL_ERROR "QUORVANEM_FUZZ needs clang and QUORVANEM_SANITIZE")
    endif()
    set(QUORVANEM_LIBFUZZER
        "${QUORVANEM_CLANG_RUNTIME_DIR}/libclang_rt.fuzzer-${CMAKE_SYSTEM_PROCESSOR}.a")
    if(NOT EXISTS "${QUORVANEM_LIBFUZZER}")
        message(FATAL_ERROR "No libFuzzer at ${QUORVANEM_LIBFUZZER}")
    endif()
    add_custom_target(quorvanem_fuzz)
endif()

# ---------------------------------------------------------------------------------------------
# Applied once the whole tree is known, to every target given to quorvanem_component_options.

# Sanitized executables carry their own defaults (the leak suppressions of scripts/lsan.supp
# among them), so that a test run by hand or listed by CTest's discovery reports the same as
# one run by test.sh.
if(QUORVANEM_SANITIZE)
    set(lsan_supp "${PROJECT_SOURCE_DIR}/scripts/lsan.supp")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${lsan_supp}")
    file(STRINGS "${lsan_supp}" lsan_lines REGEX "^[a-z_]+:")
    set(QUORVANEM_LSAN_SUPPRESSIONS "")
    foreach(line IN LISTS lsan_lines)
        string(APPEND QUORVANEM_LSAN_SUPPRESSIONS "${line}\\n")
    endforeach()
    configure_file("${CMAKE_CURRENT_LIST_DIR}/sanitizer_defaults.cpp.in"
                   "${CMAKE_BINARY_DIR}/generated/sanitizer_defaults.cpp" @ONLY)
    add_library(quorvanem_sanitizer_defaults OBJECT
                "${CMAKE_BINARY_DIR}/generated/sanitizer_defaults.cpp")
    set_target_properties(quorvanem_sanitizer_defaults PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
endif()

# _quorvanem_closure(<target> <out> <links>): every target that <target> takes compile
# requirements from (links OFF: what it links itself and, through the interfaces, what those
# link publicly), or every target it links, directly or through what it links, link-only
# entries included (links ON).
function(_quorvanem_closure target out links)
    set(queue ${target})
    set(seen "")
    while(queue)
        list(POP_FRONT queue current)
        if(current IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${current})
        set(direct "")
        if(links OR current STREQUAL target)
            get_target_property(direct ${current} LINK_LIBRARIES)
        endif()
        get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
        foreach(item IN LISTS direct interface)
            if(links AND item MATCHES "^\\$<LINK_ONLY:([^>]+)>$")
                set(item "${CMAKE_MATCH_1}")
            endif()
            # Other generator expressions carry no compile requirements (link-only entries
            # none at all).
            if(item MATCHES "^\\$<" OR NOT TARGET "${item}")
                continue()
            endif()
            get_target_property(aliased ${item} ALIASED_TARGET)
            if(aliased)
                set(item ${aliased})
            endif()
            list(APPEND queue ${item})
        endforeach()
    endwhile()
    set(${out} "${seen}" PARENT_SCOPE)
endfunction()

# Definitions that the precompiled headers never read: Qt's markers of the linked modules and its
# test-data folders. All others must match between a shared header and its users.
set(QUORVANEM_PCH_UNREAD_DEFINITIONS "^(QT_[A-Z0-9_]+_LIB|QT_TESTCASE_[A-Z]+)(=|$)")

# The compile options a precompiled header must share with its users.
set(QUORVANEM_PCH_OPTIONS "^(-D|-U|-std|-fno-exceptions|-fno-rtti|-f(no-)?sanitize|-m)")

# The headers a target precompiles, by what it uses; Qt comes last, after which its keyword
# macros are defined.
function(_quorvanem_pch_headers closure out_headers out_libs)
    set(headers <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable> <cstdint>
        <cstring> <deque> <filesystem> <functional> <map> <memory> <mutex> <optional> <set>
        <sstream> <string> <string_view> <thread> <tuple> <unordered_map> <unordered_set>
        <utility> <variant> <vector>)
    set(libs "")
    # The ordered containers behind the app's JSON and collections.
    if(quorvanem_common IN_LIST closure)
        list(APPEND headers <tsl/ordered_map.h> <tsl/ordered_set.h>)
    endif()
    if(nlohmann_json::nlohmann_json IN_LIST closure)
        list(APPEND headers <nlohmann/json.hpp>)
        list(APPEND libs nlohmann_json::nlohmann_json)
    endif()
    if(daq_sdk IN_LIST closure)
        list(APPEND headers <coretypes/coretypes.h> <coreobjects/property_object_ptr.h>)
        list(APPEND libs daq_sdk)
    endif()
    if(GTest::gmock IN_LIST closure)
        list(APPEND headers <gtest/gtest.h> <gmock/gmock.h>)
        list(APPEND libs GTest::gmock)
    elseif(GTest::gtest IN_LIST closure)
        list(APPEND headers <gtest/gtest.h>)
        list(APPEND libs GTest::gtest)
    endif()
    set(qt_core_headers <QtCore/QObject> <QtCore/QString> <QtCore/QVariant> <QtCore/QVariantList>
        <QtCore/QPointer> <QtCore/QTimer> <QtCore/QDebug> <QtCore/QThread> <QtCore/QThreadPool>
        <QtCore/QDateTime> <QtCore/QDir> <QtCore/QTemporaryDir> <QtCore/QJsonArray>
        <QtCore/QJsonObject>)
    if(Qt6::Widgets IN_LIST closure)
        list(APPEND headers ${qt_core_headers} <QtGui/QPainter> <QtGui/QMouseEvent>
             <QtWidgets/QApplication> <QtWidgets/QWidget> <QtWidgets/QLabel>
             <QtWidgets/QPushButton> <QtWidgets/QBoxLayout> <QtWidgets/QLineEdit>
             <QtWidgets/QScrollArea>)
        list(APPEND libs Qt6::Widgets)
    elseif(Qt6::Core IN_LIST closure)
        list(APPEND headers ${qt_core_headers})
        list(APPEND libs Qt6::Core)
    endif()
    # Qt's test library, which most test executables use beside GoogleTest. Its header takes in
    # the helpers of the Qt modules the target uses, so the header's host uses the same.
    if(Qt6::Test IN_LIST closure)
        list(APPEND headers <QtTest/QTest> <QtTest/QSignalSpy>)
        list(APPEND libs Qt6::Test)
        if(Qt6::Gui IN_LIST closure AND NOT Qt6::Widgets IN_LIST closure)
            list(APPEND libs Qt6::Gui)
        endif()
        if(Qt6::Network IN_LIST closure)
            list(APPEND libs Qt6::Network)
        endif()
    endif()
    # After Qt, whose keywords its headers expect.
    if(QCoro6::Core IN_LIST closure AND Qt6::Core IN_LIST closure)
        list(APPEND headers <qcoro/qcorotask.h> <qcoro/qcorosignal.h>)
        list(APPEND libs QCoro6::Core)
    endif()
    # The heaviest headers of our own, which most files above the device bridge include: the
    # bridge's facade with its value types and, above it, the connection's repository. A change
    # to one rebuilds every user of the precompiled header, most of which include it anyway.
    if(quorvanem_connection IN_LIST closure)
        list(APPEND headers <quorvane_m/connection/opendaq_repository.h>)
        list(APPEND libs quorvanem_connection)
    elseif(quorvanem_bridge IN_LIST closure)
        list(APPEND headers <quorvanem/bridge/opendaq_flutter.h>)
        list(APPEND libs quorvanem_bridge)
    endif()
    set(${out_headers} "${headers}" PARENT_SCOPE)
    set(${out_libs} "${libs}" PARENT_SCOPE)
endfunction()

# What decides whether two targets can share one precompiled header: the kind of code (-fPIC,
# -fPIE or neither), visibility, language level, and every definition the headers may read.
function(_quorvanem_pch_signature target closure libs out_signature out_definitions)
    # The code the compiler makes, as its command line ends up: a shared library's sources and
    # every user of Qt (whose targets add -fPIC) compile position-independent code, an executable
    # otherwise a position-independent executable.
    get_target_property(type ${target} TYPE)
    get_target_property(pic ${target} POSITION_INDEPENDENT_CODE)
    if(type MATCHES "^(SHARED|MODULE)_LIBRARY$" OR Qt6::Core IN_LIST closure)
        set(signature "pic")
    elseif(NOT pic)
        set(signature "no-pic")
    elseif(type STREQUAL "EXECUTABLE")
        set(signature "pie")
    else()
        set(signature "pic")
    endif()
    foreach(property CXX_VISIBILITY_PRESET VISIBILITY_INLINES_HIDDEN CXX_STANDARD CXX_EXTENSIONS)
        get_target_property(value ${target} ${property})
        string(APPEND signature "|${value}")
    endforeach()
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_directory_property(definitions DIRECTORY "${source_dir}" COMPILE_DEFINITIONS)
    get_target_property(own ${target} COMPILE_DEFINITIONS)
    set(given ${own})
    foreach(item IN LISTS closure)
        get_target_property(interface ${item} INTERFACE_COMPILE_DEFINITIONS)
        if(interface)
            list(APPEND given ${interface})
        endif()
    endforeach()
    # Definitions of our code (file names, switches), the target's own or passed on by what it
    # links, are not read by the precompiled headers, except those that configure the
    # libraries in them.
    foreach(item IN LISTS given)
        if(item MATCHES "^(QT_|JSON_|GTEST_|FMT_|SPDLOG_|_GLIBCXX|NDEBUG)")
            list(APPEND definitions ${item})
        endif()
    endforeach()
    list(FILTER definitions EXCLUDE REGEX "${QUORVANEM_PCH_UNREAD_DEFINITIONS}")
    list(REMOVE_DUPLICATES definitions)
    list(SORT definitions)
    get_target_property(options ${target} COMPILE_OPTIONS)
    list(FILTER options INCLUDE REGEX "${QUORVANEM_PCH_OPTIONS}")
    string(APPEND signature "|${libs}|${definitions}|${options}")
    string(MD5 signature "${signature}")
    set(${out_signature} "${signature}" PARENT_SCOPE)
    set(${out_definitions} "${definitions}" PARENT_SCOPE)
endfunction()

# The C++ sources of <target> that can take a precompiled header; C sources of mixed targets
# compile as before.
function(_quorvanem_pch_sources target out)
    get_target_property(skip ${target} QUORVANEM_NO_PCH)
    get_target_property(sources ${target} SOURCES)
    if(skip OR NOT sources)
        set(${out} "" PARENT_SCOPE)
        return()
    endif()
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
        if(source MATCHES "\\.c$")
            cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}")
            set_source_files_properties("${source}" TARGET_DIRECTORY ${target}
                                        PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        endif()
    endforeach()
    list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
    set(${out} "${sources}" PARENT_SCOPE)
endfunction()

# A small target that builds the precompiled header for every target of one signature, in the
# likeness of <target>, the first of them.
function(_quorvanem_pch_host host target closure)
    _quorvanem_pch_headers("${closure}" headers libs)
    _quorvanem_pch_signature(${target} "${closure}" "${libs}" signature definitions)
    get_target_property(type ${target} TYPE)
    set(host_source "${CMAKE_BINARY_DIR}/generated/${host}.cpp")
    if(type STREQUAL "EXECUTABLE")
        # Executables compile as position-independent executables, which a header made for
        # libraries does not fit.
        file(CONFIGURE OUTPUT "${host_source}" CONTENT "int main() { return 0; }\n")
        add_executable(${host} EXCLUDE_FROM_ALL "${host_source}")
    else()
        file(CONFIGURE OUTPUT "${host_source}" CONTENT "// Hosts a precompiled header.\n")
        add_library(${host} OBJECT EXCLUDE_FROM_ALL "${host_source}")
    endif()
    foreach(property POSITION_INDEPENDENT_CODE CXX_VISIBILITY_PRESET VISIBILITY_INLINES_HIDDEN
            CXX_STANDARD CXX_EXTENSIONS)
        get_target_property(value ${target} ${property})
        if(NOT value STREQUAL "value-NOTFOUND")
            set_property(TARGET ${host} PROPERTY ${property} ${value})
        endif()
    endforeach()
    set_target_properties(${host} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    # Our own libraries give the host their folders (and, through them, those of what they use),
    # not a link: a library whose sources take the same header would otherwise depend on itself.
    get_property(own_targets GLOBAL PROPERTY QUORVANEM_TARGETS)
    foreach(lib IN LISTS libs)
        if(lib IN_LIST own_targets)
            list(REMOVE_ITEM libs ${lib})
            target_include_directories(${host} PRIVATE "$<TARGET_PROPERTY:${lib},INCLUDE_DIRECTORIES>")
        endif()
    endforeach()
    # Qt's test library would give the host its own test-data folders, which differ from every
    # user's and are read by no header: the host takes its headers alone.
    if(Qt6::Test IN_LIST libs)
        list(REMOVE_ITEM libs Qt6::Test)
        target_include_directories(${host} SYSTEM PRIVATE
                                   $<TARGET_PROPERTY:Qt6::Test,INTERFACE_INCLUDE_DIRECTORIES>)
        target_compile_definitions(${host} PRIVATE QT_TESTLIB_LIB)
    endif()
    # -Wpedantic changes the predefined macros, so the host takes the warnings of its users.
    target_link_libraries(${host} PRIVATE ${libs} quorvanem_warnings)
    target_compile_definitions(${host} PRIVATE ${definitions})
    get_target_property(options ${target} COMPILE_OPTIONS)
    list(FILTER options INCLUDE REGEX "${QUORVANEM_PCH_OPTIONS}")
    target_compile_options(${host} PRIVATE ${options})
    target_precompile_headers(${host} PRIVATE ${headers})
endfunction()

# Precompiled headers for <targets>: one header per signature, built by a host target and reused
# by every target of that signature with enough sources between them.
function(_quorvanem_apply_pch targets)
    set(signatures "")
    foreach(target IN LISTS targets)
        _quorvanem_pch_sources(${target} sources)
        list(LENGTH sources count)
        if(count EQUAL 0)
            continue()
        endif()
        _quorvanem_closure(${target} closure OFF)
        _quorvanem_pch_headers("${closure}" headers libs)
        _quorvanem_pch_signature(${target} "${closure}" "${libs}" signature definitions)
        if(NOT signature IN_LIST signatures)
            list(APPEND signatures ${signature})
            set(first_${signature} ${target})
            set(closure_${signature} "${closure}")
            set(count_${signature} 0)
        endif()
        list(APPEND users_${signature} ${target})
        math(EXPR count_${signature} "${count_${signature}} + ${count}")
    endforeach()
    set(index 0)
    foreach(signature IN LISTS signatures)
        # A header of its own costs about as much as compiling two sources.
        if(count_${signature} LESS 3)
            continue()
        endif()
        set(host quorvanem_pch_${index})
        math(EXPR index "${index} + 1")
        _quorvanem_pch_host(${host} ${first_${signature}} "${closure_${signature}}")
        foreach(target IN LISTS users_${signature})
            set_property(TARGET ${target} PROPERTY PRECOMPILE_HEADERS_REUSE_FROM ${host})
            message(VERBOSE "Precompiled headers of ${target}: ${host}")
        endforeach()
    endforeach()
endfunction()

# Unity builds: the sources of a target compile in batches of QUORVANEM_UNITY_BATCH, so the
# headers they share, and the templates those instantiate, are compiled once per batch. Names
# at file scope (anonymous namespaces included) must therefore differ between the files of one
# target. Opt-out: target property QUORVANEM_NO_UNITY, or SKIP_UNITY_BUILD_INCLUSION on a file.
function(_quorvanem_apply_unity targets)
    foreach(target IN LISTS targets)
        get_target_property(skip ${target} QUORVANEM_NO_UNITY)
        if(skip)
            continue()
        endif()
        set_target_properties(${target} PROPERTIES
            UNITY_BUILD ON
            UNITY_BUILD_MODE BATCH
            UNITY_BUILD_BATCH_SIZE ${QUORVANEM_UNITY_BATCH})
    endforeach()
endfunction()

# Automoc reads the sources of a target, the headers among them, and the headers beside each
# source with its base name. _quorvanem_needs_moc(<target> <out>): whether any of those declares
# what moc must see; a source not on disk yet (generated) counts as one that does.
function(_quorvanem_needs_moc target out)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(files "")
    foreach(source IN LISTS sources)
        if(source MATCHES "\\$<")
            set(${out} ON PARENT_SCOPE)
            return()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" NORMALIZE)
        # A file moc never reads does not count, made or not: a generated one that the first
        # configure cannot read would otherwise give the target moc then and none after its
        # build, and every precompiled header numbered after it would be rebuilt.
        get_source_file_property(skip_moc "${source}" TARGET_DIRECTORY ${target} SKIP_AUTOMOC)
        get_source_file_property(skip_gen "${source}" TARGET_DIRECTORY ${target} SKIP_AUTOGEN)
        if(skip_moc OR skip_gen)
            continue()
        endif()
        if(NOT EXISTS "${source}")
            set(${out} ON PARENT_SCOPE)
            return()
        endif()
        list(APPEND files "${source}")
        if(source MATCHES "\\.(cpp|cc|cxx|c\\+\\+|mm)$")
            cmake_path(REMOVE_EXTENSION source LAST_ONLY OUTPUT_VARIABLE stem)
            foreach(header IN ITEMS .h .hh .h++ .hm .hpp .hxx .in .txx _p.h _p.hpp)
                if(EXISTS "${stem}${header}")
                    list(APPEND files "${stem}${header}")
                endif()
            endforeach()
        endif()
    endforeach()
    list(REMOVE_DUPLICATES files)
    foreach(file IN LISTS files)
        file(STRINGS "${file}" found LIMIT_COUNT 1
             REGEX "Q_(OBJECT|GADGET|GADGET_EXPORT|NAMESPACE|NAMESPACE_EXPORT)([^A-Za-z0-9_]|$)")
        if(found)
            set(${out} ON PARENT_SCOPE)
            return()
        endif()
    endforeach()
    set(${out} OFF PARENT_SCOPE)
endfunction()

# Qt's code generators for one target of ours that uses Qt: automoc only where moc has
# something to read, uic and rcc only for the forms and resource files among its sources.
# With g++, the source of moc's output for headers takes no precompiled header: it reads a few
# headers, which costs less than loading one (clang loads one lazily, for less than its Qt headers).
function(_quorvanem_apply_autogen target)
    get_target_property(sources ${target} SOURCES)
    if(NOT sources MATCHES "\\.ui(;|$)")
        set_target_properties(${target} PROPERTIES AUTOUIC OFF)
    endif()
    if(NOT sources MATCHES "\\.qrc(;|$)")
        set_target_properties(${target} PROPERTIES AUTORCC OFF)
    endif()
    get_target_property(automoc ${target} AUTOMOC)
    if(NOT automoc)
        return()
    endif()
    _quorvanem_needs_moc(${target} needs_moc)
    if(NOT needs_moc)
        set_target_properties(${target} PROPERTIES AUTOMOC OFF)
        return()
    endif()
    get_target_property(autogen_dir ${target} AUTOGEN_BUILD_DIR)
    if(NOT autogen_dir)
        get_target_property(binary_dir ${target} BINARY_DIR)
        set(autogen_dir "${binary_dir}/${target}_autogen")
    endif()
    set(mocs "${autogen_dir}/mocs_compilation.cpp")
    get_target_property(no_unity ${target} QUORVANEM_NO_UNITY)
    if(QUORVANEM_UNITY AND NOT no_unity)
        # Automoc keeps its file out of the unity batches, so it would compile on its own and
        # parse the target's headers once more: a source of ours that includes it joins a batch.
        get_target_property(binary_dir ${target} BINARY_DIR)
        set(wrapper "${binary_dir}/${target}_mocs.cpp")
        file(CONFIGURE OUTPUT "${wrapper}" CONTENT "#include \"${mocs}\"\n")
        target_sources(${target} PRIVATE "${wrapper}")
        set_source_files_properties("${wrapper}" TARGET_DIRECTORY ${target} PROPERTIES SKIP_AUTOGEN ON)
        set_source_files_properties("${mocs}" TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    elseif(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        set_source_files_properties("${mocs}" TARGET_DIRECTORY ${target}
                                    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
endfunction()

function(quorvanem_finish_targets)
    get_property(targets GLOBAL PROPERTY QUORVANEM_TARGETS)
    list(REMOVE_DUPLICATES targets)
    set(compiled "")
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
            continue()
        endif()
        list(APPEND compiled ${target})
        _quorvanem_closure(${target} closure OFF)
        # Qt's code generators have nothing to do where Qt is not used, nor where no file that
        # automoc reads declares a meta-object: their step and the source they make cost a
        # compile of their own per target.
        if(NOT Qt6::Core IN_LIST closure)
            set_target_properties(${target} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
        else()
            _quorvanem_apply_autogen(${target})
        endif()
        if(QUORVANEM_SANITIZE AND type STREQUAL "EXECUTABLE")
            target_link_libraries(${target} PRIVATE quorvanem_sanitizer_defaults)
        endif()
    endforeach()
    if(QUORVANEM_FUZZ)
        # Coverage for the fuzzers in the libraries of ours they explore, before the precompiled
        # headers are matched: the instrumentation is part of a header's signature.
        get_property(fuzz_targets GLOBAL PROPERTY QUORVANEM_FUZZ_TARGETS)
        set(instrumented "")
        foreach(fuzz_target IN LISTS fuzz_targets)
            _quorvanem_closure(${fuzz_target} closure ON)
            get_target_property(coverage ${fuzz_target} QUORVANEM_FUZZ_COVERAGE)
            foreach(item IN LISTS coverage)
                if(NOT item IN_LIST compiled OR NOT item IN_LIST closure)
                    message(FATAL_ERROR "${fuzz_target}: COVERAGE ${item} is not a library of "
                                        "ours that it links")
                endif()
                if(NOT item IN_LIST instrumented)
                    list(APPEND instrumented ${item})
                    target_compile_options(${item} PRIVATE -fsanitize=fuzzer-no-link)
                endif()
            endforeach()
        endforeach()
        list(LENGTH instrumented count)
        message(STATUS "Fuzz coverage in ${count} libraries: ${instrumented}")
    endif()
    if(QUORVANEM_UNITY)
        _quorvanem_apply_unity("${compiled}")
    endif()
    if(QUORVANEM_PCH)
        _quorvanem_apply_pch("${compiled}")
    endif()
    if(QUORVANEM_FUZZ)
        # One line per fuzz target: name, executable, seed folder, longest input, the time one
        # input may take (s) and the memory bound (MB).
        get_property(fuzz_lines GLOBAL PROPERTY QUORVANEM_FUZZ_LINES)
        list(JOIN fuzz_lines "\n" fuzz_text)
        file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/fuzz_targets.txt" CONTENT "${fuzz_text}\n")
    endif()
endfunction()
cmake_language(DEFER CALL quorvanem_finish_targets)
