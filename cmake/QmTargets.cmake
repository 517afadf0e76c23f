# Helpers shared by the layer targets.

# qm_use_shared_header(<target>): the target compiles with the shared header of stable Qt and
# standard headers (src/framework/pch/qmpch.h), precompiled once by qm_framework_core and reused, or,
# where QM_SHARED_HEADER_PORTABLE says so (see the root CMakeLists.txt), precompiled so that the
# compiler cache hits from any checkout (qm_attach_portable_shared_header).
function(qm_use_shared_header target)
  if(QM_SHARED_HEADER_PORTABLE)
    # The header goes in once every target has its options: which precompiled form a target can
    # use depends on its optimisation and coverage flags.
    set_property(GLOBAL APPEND PROPERTY QM_SHARED_HEADER_TARGETS ${target})
  elseif(target STREQUAL qm_framework_core)
    # Named by include path, not absolute path, so the generated header is the same in every checkout.
    target_precompile_headers(qm_framework_core PRIVATE <framework/pch/qmpch.h>)
  else()
    target_precompile_headers(${target} REUSE_FROM qm_framework_core)
  endif()
endfunction()

# qm_attach_portable_shared_header(): under clang, the shared header precompiled once per kind of
# target (optimised or not, with libFuzzer's coverage or not: clang refuses a precompiled header
# made with other such flags) and handed to every target that asked for it. The file is the same
# bytes in every checkout (cmake/MakeSharedHeaderPch.cmake) and is named by a path relative to the
# build folder, so the compiler cache's key is the same from any clone. The cache runs these
# compiles in depend mode: its preprocessor mode cannot expand a header precompiled from standard
# input, and the dependency file names the precompiled header, so a new one recompiles its users.
# The header holds system headers only, so no path of the checkout goes into it.
function(qm_attach_portable_shared_header)
  get_property(targets GLOBAL PROPERTY QM_SHARED_HEADER_TARGETS)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  separate_arguments(base_flags UNIX_COMMAND "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${config}}")
  get_directory_property(directory_options DIRECTORY ${PROJECT_SOURCE_DIR} COMPILE_OPTIONS)
  list(APPEND base_flags ${directory_options} ${CMAKE_CXX_COMPILE_OPTIONS_PIC}
       ${CMAKE_CXX17_STANDARD_COMPILE_OPTION})
  foreach(dir IN LISTS Qt5Core_INCLUDE_DIRS Qt5Gui_INCLUDE_DIRS Qt5Widgets_INCLUDE_DIRS)
    list(APPEND base_flags -isystem ${dir})
  endforeach()
  set(header ${PROJECT_SOURCE_DIR}/src/framework/pch/qmpch.h)
  # A header of the project inside it would put the checkout's path into the precompiled file, and
  # every clone would miss the cache without a word: refused here.
  file(STRINGS ${header} includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[^<\"]*[<\"]([^>\"]+)[>\"].*$" "\\1" included "${line}")
    if(EXISTS ${PROJECT_SOURCE_DIR}/src/${included} OR line MATCHES "\"")
      message(FATAL_ERROR "${header} includes ${included}, a header of the project: the shared "
                          "header holds system headers only (qm_attach_portable_shared_header)")
    endif()
  endforeach()
  set(launcher ${CMAKE_CXX_COMPILER_LAUNCHER})
  if(launcher)
    set(launcher ${CMAKE_COMMAND} -E env CCACHE_DEPEND=true ${launcher})
  endif()
  foreach(target IN LISTS targets)
    get_target_property(options ${target} COMPILE_OPTIONS)
    set(kind optimised)
    set(kind_flags)
    if("-O0" IN_LIST options)
      set(kind unoptimised)
      list(APPEND kind_flags -O0)
    endif()
    if("-fsanitize=fuzzer-no-link" IN_LIST options)
      string(APPEND kind -coverage)
      list(APPEND kind_flags -fsanitize=fuzzer-no-link)
    endif()
    set(relative_pch shared_header/qmpch-${kind}.pch)
    set(pch ${CMAKE_BINARY_DIR}/${relative_pch})
    if(NOT TARGET qm_shared_header_${kind})
      add_custom_command(OUTPUT ${pch}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/shared_header
        COMMAND ${CMAKE_COMMAND} -DCOMPILER=${CMAKE_CXX_COMPILER} "-DFLAGS=${base_flags};${kind_flags}"
                -DHEADER=${header} -DOUTPUT=${pch} -P ${PROJECT_SOURCE_DIR}/cmake/MakeSharedHeaderPch.cmake
        DEPENDS ${header} ${PROJECT_SOURCE_DIR}/cmake/MakeSharedHeaderPch.cmake
        DEPFILE ${pch}.d
        COMMENT "Precompiling the shared header (${kind})"
        VERBATIM)
      add_custom_target(qm_shared_header_${kind} DEPENDS ${pch})
    endif()
    add_dependencies(${target} qm_shared_header_${kind})
    target_compile_options(${target} PRIVATE "SHELL:-include-pch ${relative_pch}"
                                             "SHELL:-Xclang -fdepfile-entry=${relative_pch}")
    if(launcher)
      set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER ${launcher})
    endif()
  endforeach()
endfunction()

# Collects the sources of a layer: every .cpp/.h below the given folders, leaving out tests/ folders.
function(qm_collect_sources out_var)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h" "${dir}/*.qrc" "${dir}/*.ui")
    foreach(f IN LISTS found)
      if(NOT f MATCHES "/tests/")
        list(APPEND result "${f}")
      endif()
    endforeach()
  endforeach()
  set(${out_var} ${result} PARENT_SCOPE)
endfunction()

# qm_sanitizer_scope(<library> [FUZZED] [TYPE_CHECKS] [HOT]): what the checkers' builds add to a
# library.
# Under AddressSanitizer and UBSan: FUZZED, the fuzzers drive it, so it carries libFuzzer's
# coverage; TYPE_CHECKS, it holds file readers or the score model, whose objects a damaged file may
# make of the wrong kind, so it keeps UBSan's dynamic-type check (vptr). The other libraries leave
# that check out, which costs a quarter of their compile time.
# Under ThreadSanitizer only a HOT library, where the threaded tests spend their time computing,
# is optimised: the others compile in half the time unoptimised, and the checker sees every one
# of their memory accesses all the same.
function(qm_sanitizer_scope target)
  cmake_parse_arguments(ARG "FUZZED;TYPE_CHECKS;HOT" "" "" ${ARGN})
  if(QM_SANITIZE)
    if(ARG_FUZZED AND QM_FUZZ)
      target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
    if(NOT ARG_TYPE_CHECKS)
      target_compile_options(${target} PRIVATE -fno-sanitize=vptr)
    endif()
  endif()
  if(QM_TSAN AND NOT ARG_HOT)
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# Under the sanitizers the test code itself is not optimised, which halves its compile time; the
# code under test keeps the build's optimisation, and the checks see the test code all the same.
# Test code needs no libFuzzer coverage: only the libraries the fuzzers drive carry it.
function(qm_test_compile_options target)
  if(QM_SANITIZE OR QM_TSAN)
    target_compile_options(${target} PRIVATE -O0)
  endif()
  qm_use_shared_header(${target})
endfunction()

# qm_add_tests(<executable> [HEADLESS] FOLDERS <dir>... [EXCLUDE <file>...] [SOURCES <file>...]
#              LIBS <target>...)
# One GoogleTest executable from the tests/ folders beside the given code folders, without the
# EXCLUDE files and with the SOURCES files of other folders (tests of a headless folder that need
# widgets run in a widget executable).
function(qm_add_tests name)
  if(NOT QM_BUILD_TESTS OR name IN_LIST QM_EXCLUDED_TEST_SUITES)
    return()
  endif()
  cmake_parse_arguments(ARG "HEADLESS" "" "FOLDERS;EXCLUDE;SOURCES;LIBS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_FOLDERS)
    file(GLOB found CONFIGURE_DEPENDS "${dir}/tests/*.cpp" "${dir}/tests/*.h")
    list(APPEND sources ${found})
  endforeach()
  if(ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${ARG_EXCLUDE})
  endif()
  list(APPEND sources ${ARG_SOURCES})
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  # HEADLESS: the tests of a library below the windows run over a QGuiApplication and link no
  # widgets.
  if(ARG_HEADLESS)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} qm_headless_test_support GTest::gtest)
    set_property(GLOBAL APPEND PROPERTY QM_HEADLESS_TARGETS ${name})
  else()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} qm_test_support GTest::gtest)
  endif()
  qm_test_compile_options(${name})
  # Test files are many and small: compiled in batches they build several times faster. Names in
  # their anonymous namespaces must therefore be unique within the executable.
  qm_unity_build(${name} 8)
  # A test whose fixture sits in an anonymous namespace is harmless inside one batch, but GCC warns
  # once the file is no longer the main file.
  target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  # The code under test keeps its release optimisation; the test files themselves, a third of the
  # code and heavy in macros, compile a quarter faster at -O1 and run no slower that matters.
  target_compile_options(${name} PRIVATE $<$<AND:$<CXX_COMPILER_ID:GNU>,$<CONFIG:Release>>:-O1>)
  # Tesseract's OpenMP reads its thread limit when the library loads, before main can set it;
  # with one thread per engine its tests run several times faster on a busy machine, and many
  # test processes side by side do not wait on each other's spinning threads.
  set(test_environment "QM_TEST_DATA=set:${CMAKE_CURRENT_SOURCE_DIR};OMP_THREAD_LIMIT=set:1")
  if(QM_TESTS_PER_SUITE)
    # Every test process pays the start of Qt and of its libraries, a fifth of a second: run as one
    # process per executable, the whole set takes a third of the time. CI registers them so.
    # A suite split into QM_TEST_SHARDS processes keeps every core busy while ctest runs it.
    if(QM_TEST_SHARDS GREATER 1)
      math(EXPR last_shard "${QM_TEST_SHARDS} - 1")
      foreach(shard RANGE ${last_shard})
        add_test(NAME ${name}.shard${shard} COMMAND ${name} --gtest_brief=1)
        # A fresh build has no measured test times: the shards, long, start before the small
        # single tests, which then fill the cores at the end.
        set_tests_properties(${name}.shard${shard} PROPERTIES
          TIMEOUT 900
          COST 100
          ENVIRONMENT "QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=${QM_TEST_SHARDS};GTEST_SHARD_INDEX=${shard}"
          ENVIRONMENT_MODIFICATION "${test_environment}")
      endforeach()
      return()
    endif()
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES
      TIMEOUT 900
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
      ENVIRONMENT_MODIFICATION "${test_environment}")
    return()
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    DISCOVERY_MODE PRE_TEST
    # One variable per property: a list value would be split into separate properties on its way
    # to the discovered tests.
    PROPERTIES
      TIMEOUT 120
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
      ENVIRONMENT_MODIFICATION "${test_environment}")
endfunction()

# qm_add_test_subset(<executable> [HEADLESS] SOURCES <file>... LIBS <target>... [RUN_FILTER <gtest filter>])
# A second GoogleTest executable of some of a suite's files, for a build that runs only those. Each
# file is compiled through a batch file of its own: the suite's batches mark their sources as
# headers, which holds for every target in the folder. Built on demand, unless RUN_FILTER names the
# tests that ctest runs from it.
function(qm_add_test_subset name)
  if(NOT QM_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "HEADLESS" "RUN_FILTER" "SOURCES;LIBS" ${ARGN})
  set(batch_dir ${CMAKE_CURRENT_BINARY_DIR}/${name}_unity)
  set(batch_files)
  set(index 0)
  foreach(source IN LISTS ARG_SOURCES)
    file(RELATIVE_PATH relative "${batch_dir}" "${source}")
    _qm_write_unity_batch("${batch_dir}" ${index} "#include \"${relative}\"\n" batch_files)
    math(EXPR index "${index} + 1")
  endforeach()
  if(ARG_RUN_FILTER)
    add_executable(${name} ${batch_files})
    # Split as the suites are (qm_add_tests), so that no core waits for one long process.
    set(shards 1)
    if(QM_TESTS_PER_SUITE AND QM_TEST_SHARDS GREATER 1)
      set(shards ${QM_TEST_SHARDS})
    endif()
    math(EXPR last_shard "${shards} - 1")
    foreach(shard RANGE ${last_shard})
      set(test_name ${name})
      if(shards GREATER 1)
        set(test_name ${name}.shard${shard})
      endif()
      add_test(NAME ${test_name} COMMAND ${name} --gtest_brief=1 --gtest_filter=${ARG_RUN_FILTER})
      # The page-figure subset holds the longest tests of all: its shards start first.
      set_tests_properties(${test_name} PROPERTIES
        TIMEOUT 900
        COST 200
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard}"
        ENVIRONMENT_MODIFICATION "QM_TEST_DATA=set:${CMAKE_CURRENT_SOURCE_DIR};OMP_THREAD_LIMIT=set:1")
    endforeach()
  else()
    add_executable(${name} EXCLUDE_FROM_ALL ${batch_files})
  endif()
  if(ARG_HEADLESS)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} qm_headless_test_support GTest::gtest)
    set_property(GLOBAL APPEND PROPERTY QM_HEADLESS_TARGETS ${name})
  else()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} qm_test_support GTest::gtest)
  endif()
  qm_test_compile_options(${name})
endfunction()
