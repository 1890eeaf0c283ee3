# hwt_add_gtest(name SOURCES ... LIBS ... [LABELS ...])
#
# Every test runs with the offscreen Qt platform, so no display is needed,
# and with the project's sanitizer settings, so a leak or an overflow fails
# the run rather than scrolling by.
set(HWT_LSAN_SUPP ${CMAKE_SOURCE_DIR}/tests/lsan.supp)
set(HWT_TEST_ENV
    "QT_QPA_PLATFORM=offscreen"
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1"
    "LSAN_OPTIONS=suppressions=${HWT_LSAN_SUPP}:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "HWT_BUILD_DIR=${CMAKE_BINARY_DIR}"
    "HWT_SOURCE_DIR=${CMAKE_SOURCE_DIR}")

function(hwt_add_gtest name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
    add_test(NAME ${name} COMMAND ${name})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 600)
    endif()
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "${HWT_TEST_ENV}"
        TIMEOUT ${ARG_TIMEOUT}
        LABELS "${ARG_LABELS}")
endfunction()
