# Run after a test executable links (cmake -P): lists its tests and writes the CTest file that
# registers them: one CTest test (one process) for the whole executable, or one per suite, or
# one per test; the suites that need a process of their own per test always get one per test.
#   TEST_EXECUTABLE  the executable
#   TEST_PARAMS      a file of quorvanem_add_test's: TEST_TARGET, TEST_OUTPUT,
#                    TEST_WORKING_DIRECTORY, TEST_ENVIRONMENT, TEST_GROUPING (executable,
#                    suite or test), TEST_ISOLATED_SUITES, TEST_SUITE_PROPERTIES (<suite>
#                    <property> <value> triples)
cmake_minimum_required(VERSION 3.25)
include("${TEST_PARAMS}")

# A listing runs no test: the leak check at its exit would only cost time.
set(ENV{ASAN_OPTIONS} "$ENV{ASAN_OPTIONS}:detect_leaks=0")
execute_process(
    COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${TEST_WORKING_DIRECTORY}"
    TIMEOUT 60
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n"
                        "${listing}\n${errors}")
endif()

# Bracket arguments cannot hold their own closing bracket; no test name has one.
function(_quoted value out)
    set(${out} "[==[${value}]==]" PARENT_SCOPE)
endfunction()

_quoted("${TEST_WORKING_DIRECTORY}" working_directory)
_quoted("${TEST_ENVIRONMENT}" environment)
set(script "")
# One CTest test: <name> runs the executable with the GoogleTest arguments <arguments>.
macro(_add name arguments)
    _quoted("${name}" quoted_name)
    set(quoted_arguments "")
    foreach(argument IN ITEMS ${arguments})
        _quoted("${argument}" quoted)
        string(APPEND quoted_arguments " ${quoted}")
    endforeach()
    string(APPEND script
        "add_test(${quoted_name} [==[${TEST_EXECUTABLE}]==]${quoted_arguments})\n"
        "set_tests_properties(${quoted_name} PROPERTIES WORKING_DIRECTORY ${working_directory} "
        "ENVIRONMENT ${environment}${ARGN})\n")
endmacro()

# The listing: "Suite." lines, each followed by its tests indented by two spaces; either may
# end in a comment ("  # GetParam() = ...").
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
set(suites "")
foreach(line IN LISTS lines)
    string(REGEX REPLACE "  #.*$" "" line "${line}")
    if(line MATCHES "^([^ ]+)\\.$")
        set(suite "${CMAKE_MATCH_1}")
        list(APPEND suites "${suite}")
        set(cases_${suite} "")
    elseif(line MATCHES "^  ([^ ]+)$" AND suite)
        list(APPEND cases_${suite} "${CMAKE_MATCH_1}")
    elseif(NOT line STREQUAL "" AND NOT line MATCHES "^Running main\\(\\) from ")
        message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests: unexpected line: ${line}")
    endif()
endforeach()

# A suite named by quorvanem_add_test must exist, or a rename would drop what it asked for.
set(named ${TEST_ISOLATED_SUITES})
list(LENGTH TEST_SUITE_PROPERTIES count)
set(index 0)
while(index LESS count)
    list(GET TEST_SUITE_PROPERTIES ${index} for_suite)
    list(APPEND named "${for_suite}")
    math(EXPR index "${index} + 3")
endwhile()
foreach(suite IN LISTS named)
    if(NOT suite IN_LIST suites)
        message(FATAL_ERROR "${TEST_EXECUTABLE} has no test suite ${suite}")
    endif()
endforeach()

# The CTest properties that quorvanem_add_test gave <suite>.
function(_suite_properties suite out)
    set(properties "")
    set(index 0)
    list(LENGTH TEST_SUITE_PROPERTIES count)
    while(index LESS count)
        list(SUBLIST TEST_SUITE_PROPERTIES ${index} 3 triple)
        list(GET triple 0 for_suite)
        if(for_suite STREQUAL suite)
            list(GET triple 1 property)
            list(GET triple 2 value)
            _quoted("${value}" value)
            string(APPEND properties " ${property} ${value}")
        endif()
        math(EXPR index "${index} + 3")
    endwhile()
    set(${out} "${properties}" PARENT_SCOPE)
endfunction()

if(NOT DEFINED TEST_GROUPING)
    set(TEST_GROUPING executable)
endif()
if(NOT TEST_GROUPING MATCHES "^(executable|suite|test)$")
    message(FATAL_ERROR "QUORVANEM_TEST_GROUPING: ${TEST_GROUPING} is not executable, suite or test")
endif()
set(grouped_suites "")
set(separate_suites "")
set(executable_properties "")
foreach(suite IN LISTS suites)
    _suite_properties("${suite}" properties)
    set(grouped FALSE)
    foreach(case IN LISTS cases_${suite})
        # Disabled tests are listed as disabled, as GoogleTest's own discovery does.
        if("${suite}.${case}" MATCHES "^DISABLED_|/DISABLED_|\\.DISABLED_")
            _add("${suite}.${case}" "--gtest_filter=${suite}.${case};--gtest_also_run_disabled_tests"
                 " DISABLED TRUE${properties}")
        elseif(TEST_GROUPING STREQUAL "test" OR suite IN_LIST TEST_ISOLATED_SUITES)
            _add("${suite}.${case}" "--gtest_filter=${suite}.${case}" "${properties}")
            list(APPEND separate_suites "${suite}")
        else()
            set(grouped TRUE)
        endif()
    endforeach()
    # The rest of the suite in one process (GoogleTest leaves the disabled ones out).
    if(grouped AND TEST_GROUPING STREQUAL "suite")
        _add("${suite}.*" "--gtest_filter=${suite}.*" "${properties}")
    elseif(grouped)
        list(APPEND grouped_suites "${suite}")
    endif()
endforeach()

# The properties of the suites run together, as one test's: their costs add up, their resource
# locks are all taken, any other property is passed on.
set(executable_cost 0)
set(executable_locks "")
set(index 0)
list(LENGTH TEST_SUITE_PROPERTIES count)
while(index LESS count)
    list(SUBLIST TEST_SUITE_PROPERTIES ${index} 3 triple)
    list(GET triple 0 for_suite)
    list(GET triple 1 property)
    list(GET triple 2 value)
    math(EXPR index "${index} + 3")
    if(NOT for_suite IN_LIST grouped_suites)
        continue()
    endif()
    if(property STREQUAL "COST")
        math(EXPR executable_cost "${executable_cost} + ${value}")
    elseif(property STREQUAL "RESOURCE_LOCK")
        list(APPEND executable_locks "${value}")
    else()
        _quoted("${value}" value)
        string(APPEND executable_properties " ${property} ${value}")
    endif()
endwhile()
if(executable_cost GREATER 0)
    string(APPEND executable_properties " COST ${executable_cost}")
endif()
if(executable_locks)
    list(REMOVE_DUPLICATES executable_locks)
    _quoted("${executable_locks}" locks)
    string(APPEND executable_properties " RESOURCE_LOCK ${locks}")
endif()
# Grouped by executable: every suite not run apart, in one process.
if(grouped_suites)
    set(filter "*")
    if(separate_suites)
        list(REMOVE_DUPLICATES separate_suites)
        list(TRANSFORM separate_suites APPEND ".*")
        list(JOIN separate_suites ":" excluded)
        set(filter "-${excluded}")
    endif()
    _add("${TEST_TARGET}" "--gtest_filter=${filter}" "${executable_properties}")
endif()

file(WRITE "${TEST_OUTPUT}" "${script}")
