# One interface target carries the language level and the warnings for every target.
add_library(vidmori_options INTERFACE)
target_compile_features(vidmori_options INTERFACE cxx_std_20)
target_compile_options(vidmori_options INTERFACE -Wall -Wextra -D_FILE_OFFSET_BITS=64)
target_include_directories(vidmori_options INTERFACE ${CMAKE_SOURCE_DIR})
if(VIDMORI_WERROR)
  target_compile_options(vidmori_options INTERFACE -Werror)
endif()
# The standard library checks its preconditions (bounds of operator[], front() of
# an empty container…) in every configuration; optimized builds also let glibc
# check buffer sizes it can see (FORTIFY needs optimization, and the sanitizers
# do that job in the sanitizer configuration).
target_compile_definitions(vidmori_options INTERFACE _GLIBCXX_ASSERTIONS)
if(NOT VIDMORI_SANITIZE)
  target_compile_options(vidmori_options INTERFACE $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3>)
endif()
# scripts/build compiles each target's files in batches (CMAKE_UNITY_BUILD), so
# a file's helpers in an unnamed namespace must not share a name with another
# file's of the same target. Inside a batch every file counts as included, and
# GCC would warn about each test fixture kept in an unnamed namespace.
if(CMAKE_UNITY_BUILD)
  add_compile_options(-Wno-subobject-linkage)
endif()
if(VIDMORI_SANITIZE AND VIDMORI_TSAN)
  message(FATAL_ERROR "VIDMORI_SANITIZE and VIDMORI_TSAN cannot be combined")
endif()
if(VIDMORI_SANITIZE)
  target_compile_options(vidmori_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(vidmori_options INTERFACE -fsanitize=address,undefined)
endif()
if(VIDMORI_TSAN)
  target_compile_options(vidmori_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(vidmori_options INTERFACE -fsanitize=thread)
endif()
# Every program of a sanitizer configuration carries its options and the place
# of its suppression file (tests/support/SanitizerOptions.cpp): the test's
# environment need not hold them, and the programs the tests start get them too.
if(VIDMORI_SANITIZE OR VIDMORI_TSAN)
  add_library(vm_sanitizer_options OBJECT ${CMAKE_SOURCE_DIR}/tests/support/SanitizerOptions.cpp)
  if(VIDMORI_TSAN)
    target_compile_definitions(vm_sanitizer_options PRIVATE
      VIDMORI_TSAN_SUPPRESSIONS="${CMAKE_SOURCE_DIR}/tests/support/tsan.supp")
  else()
    target_compile_definitions(vm_sanitizer_options PRIVATE
      VIDMORI_LSAN_SUPPRESSIONS="${CMAKE_SOURCE_DIR}/tests/support/lsan.supp")
  endif()
  target_sources(vidmori_options INTERFACE $<TARGET_OBJECTS:vm_sanitizer_options>)
endif()

# vidmori_test(NAME SOURCES... LIBS ...): a GoogleTest executable registered with CTest.
# Tests see the application folder, the shared test data and Qt's offscreen platform.
function(vidmori_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  vidmori_test_program(${name} SOURCES ${T_SOURCES} LIBS GTest::gtest_main ${T_LIBS})
  # What the tests' environment holds comes from a file CTest reads before it runs
  # the folder's tests (a list given as a discovered test's ENVIRONMENT keeps
  # only its first entry).
  set(env "set(ENV{QT_QPA_PLATFORM} offscreen)\nset(ENV{VIDMORI_APP_DIR} [==[${VIDMORI_APP_DIR}]==])\nset(ENV{LC_ALL} C.UTF-8)\n")
  if(VIDMORI_SANITIZE)
    # Qt and the system libraries are not instrumented; what they keep until exit is listed there.
    string(APPEND env "set(ENV{LSAN_OPTIONS} [==[suppressions=${CMAKE_SOURCE_DIR}/tests/support/lsan.supp:print_suppressions=0]==])\n")
  endif()
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/TestEnvironment.cmake CONTENT "${env}")
  get_property(includes DIRECTORY PROPERTY TEST_INCLUDE_FILES)
  if(NOT "${CMAKE_BINARY_DIR}/TestEnvironment.cmake" IN_LIST includes)
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_BINARY_DIR}/TestEnvironment.cmake)
  endif()
  set(props TIMEOUT 600)
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# vidmori_test_program(NAME SOURCES... LIBS ...): an executable built like a test
# (GoogleTest, the shared helpers, the build's folders) that CTest does not run:
# the screenshot programs, run by their scripts. It brings its own main().
function(vidmori_test_program name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  # A test folder's files are globbed: none found means the folder moved.
  if(NOT T_SOURCES)
    message(FATAL_ERROR "${name}: no source files")
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE vidmori_options vm_test_support GTest::gtest ${T_LIBS})
  target_compile_definitions(${name} PRIVATE
    VIDMORI_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VIDMORI_BINARY_DIR="${CMAKE_BINARY_DIR}"
    VIDMORI_APP_DIR="${VIDMORI_APP_DIR}"
    VIDMORI_SHARED_TESTDATA="${VIDMORI_SHARED_TESTDATA}")
endfunction()
