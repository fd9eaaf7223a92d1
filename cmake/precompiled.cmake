# Precompiled headers for the heavy third-party headers nearly every file includes (JSON through
# engine/json.h, GoogleTest in every test, Asio and Beast in the server and the network clients).
# Each target gets its own precompiled header: sharing one across targets would tie them to
# identical flags, which clang checks strictly.
option(SHORTSTUD_PCH "Precompile the heavy third-party headers" ON)

set(SHORTSTUD_PCH_STD <algorithm> <chrono> <cstdint> <functional> <map> <memory> <mutex>
    <optional> <string> <string_view> <vector>)
set(SHORTSTUD_PCH_BEAST <boost/asio/io_context.hpp> <boost/asio/ip/tcp.hpp>
    <boost/asio/steady_timer.hpp> <boost/asio/strand.hpp> <boost/beast/core/flat_buffer.hpp>
    <boost/beast/core/tcp_stream.hpp> <boost/beast/http.hpp> <boost/beast/websocket.hpp>)

# shortstud_pch(<target> [TEST] [BEAST])
function(shortstud_pch target)
  if(NOT SHORTSTUD_PCH)
    return()
  endif()
  cmake_parse_arguments(P "TEST;BEAST" "" "" ${ARGN})
  set(headers ${SHORTSTUD_PCH_STD} <nlohmann/json.hpp>)
  if(P_TEST)
    list(APPEND headers <gtest/gtest.h>)
  endif()
  if(P_BEAST)
    list(APPEND headers ${SHORTSTUD_PCH_BEAST})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# Every library and executable of the build with a few files or more gets its precompiled header;
# those under tests/ get GoogleTest's too, and the targets listed after BEAST get Asio and Beast.
function(shortstud_pch_everywhere)
  cmake_parse_arguments(P "" "" "BEAST" ${ARGN})
  if(NOT SHORTSTUD_PCH)
    return()
  endif()
  # GCC 12 gives a false -Warray-bounds inside libstdc++'s string move for this file when the
  # standard headers come precompiled (not when they are parsed): build it the plain way.
  set_source_files_properties(${PROJECT_SOURCE_DIR}/src/platform/device_identity.cpp
                              DIRECTORY ${PROJECT_SOURCE_DIR}/src/platform
                              PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  set(dirs ${PROJECT_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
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
      set(options)
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
      if(rel MATCHES "^tests(/|$)")
        list(APPEND options TEST)
      endif()
      if(target IN_LIST P_BEAST)
        list(APPEND options BEAST)
      endif()
      shortstud_pch(${target} ${options})
    endforeach()
  endwhile()
endfunction()

