# Precompiled headers for the heavy third-party headers nearly every file includes: JSON through
# engine/json.h, the standard library, GoogleTest in every test, and Asio and Beast in the server
# and the network clients. Parsing them once per build instead of once per file is most of what
# precompiling can save; the rest of a file's time is code generation.
#
# With GCC a few header-only targets below hold the precompiled headers and every other target
# reuses theirs (one copy per group, 100 to 300 megabytes each, rather than one per target). GCC
# checks that the flags and the macros the headers use match, and parses the headers as text when
# they do not. Clang refuses a mismatched header outright, so there each target precompiles its
# own.
#
# Off by default: it saves about a tenth of a build (the rest of a file's time is code generation),
# and GCC 12 does not keep libstdc++'s "#pragma GCC diagnostic" in a precompiled header, so its
# known false -Warray-bounds reports on std::string show in optimised builds. The sanitizer build
# (unoptimised, where those checks do not run) turns it on.
option(SHORTSTUD_PCH "Precompile the heavy third-party headers" OFF)

if(SHORTSTUD_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # Half the libraries compile with -pthread (from Threads and the pkg-config flags), which
  # defines _REENTRANT, a macro the standard headers look at: give it to every file so that one
  # precompiled header fits them all. On glibc it changes nothing else.
  add_compile_options(-pthread)
endif()

set(SHORTSTUD_PCH_STD <algorithm> <chrono> <cstdint> <functional> <map> <memory> <mutex>
    <optional> <string> <string_view> <vector> <nlohmann/json.hpp>)
set(SHORTSTUD_PCH_BEAST <boost/asio/io_context.hpp> <boost/asio/ip/tcp.hpp>
    <boost/asio/steady_timer.hpp> <boost/asio/strand.hpp> <boost/beast/core/flat_buffer.hpp>
    <boost/beast/core/tcp_stream.hpp> <boost/beast/http.hpp> <boost/beast/websocket.hpp>)

# One holder of a shared precompiled header: an object library of one empty file.
function(shortstud_pch_holder name)
  cmake_parse_arguments(H "" "" "HEADERS;LIBS;DEFINITIONS" ${ARGN})
  add_library(${name} OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch.cpp)
  target_link_libraries(${name} PRIVATE ${H_LIBS})
  target_compile_definitions(${name} PRIVATE ${H_DEFINITIONS})
  target_precompile_headers(${name} PRIVATE ${H_HEADERS})
endfunction()

# Every library and executable of the build with a few files or more gets a precompiled header;
# those under tests/ get GoogleTest's too, and the targets listed after BEAST get Asio and Beast.
function(shortstud_pch_everywhere)
  cmake_parse_arguments(P "" "" "BEAST" ${ARGN})
  if(NOT SHORTSTUD_PCH)
    return()
  endif()
  # Collect the targets first, before the holders join the list.
  set(libs)
  set(tests)
  set(beast)
  set(beast_tests)
  set(dirs ${PROJECT_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$")
        continue()
      endif()
      # A header precompiled for one or two files costs about what it saves.
      get_target_property(sources ${target} SOURCES)
      list(LENGTH sources count)
      if(count LESS 3)
        continue()
      endif()
      # A shared header made at another optimisation level would not fit (the sanitizer build's
      # engine).
      get_target_property(options ${target} COMPILE_OPTIONS)
      if(options MATCHES "(^|;)-O")
        continue()
      endif()
      if(target IN_LIST P_BEAST AND rel MATCHES "^tests(/|$)")
        list(APPEND beast_tests ${target})
      elseif(target IN_LIST P_BEAST)
        list(APPEND beast ${target})
      elseif(rel MATCHES "^tests(/|$)")
        list(APPEND tests ${target})
      else()
        list(APPEND libs ${target})
      endif()
    endforeach()
  endwhile()

  set(test_headers)
  set(test_libs)
  if(SHORTSTUD_TESTS)
    set(test_headers <gtest/gtest.h>)
    set(test_libs GTest::gtest)
  endif()
  set(beast_definitions BOOST_ASIO_NO_DEPRECATED BOOST_BEAST_USE_STD_STRING_VIEW)

  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    shortstud_pch_holder(shortstud_pch_libs HEADERS ${SHORTSTUD_PCH_STD}
                         LIBS nlohmann_json::nlohmann_json)
    shortstud_pch_holder(shortstud_pch_tests HEADERS ${SHORTSTUD_PCH_STD} ${test_headers}
                         LIBS nlohmann_json::nlohmann_json ${test_libs})
    # The server's macros for Asio and Beast are the holders' too, or their headers would not fit.
    shortstud_pch_holder(shortstud_pch_beast HEADERS ${SHORTSTUD_PCH_STD} ${SHORTSTUD_PCH_BEAST}
                         LIBS nlohmann_json::nlohmann_json Boost::headers
                         DEFINITIONS ${beast_definitions})
    shortstud_pch_holder(shortstud_pch_beast_tests
                         HEADERS ${SHORTSTUD_PCH_STD} ${test_headers} ${SHORTSTUD_PCH_BEAST}
                         LIBS nlohmann_json::nlohmann_json Boost::headers ${test_libs}
                         DEFINITIONS ${beast_definitions})
    foreach(group IN ITEMS libs tests beast beast_tests)
      foreach(target IN LISTS ${group})
        target_precompile_headers(${target} REUSE_FROM shortstud_pch_${group})
      endforeach()
    endforeach()
  else()
    foreach(target IN LISTS libs beast)
      target_precompile_headers(${target} PRIVATE ${SHORTSTUD_PCH_STD})
    endforeach()
    foreach(target IN LISTS tests beast_tests)
      target_precompile_headers(${target} PRIVATE ${SHORTSTUD_PCH_STD} ${test_headers})
    endforeach()
  endif()
endfunction()
