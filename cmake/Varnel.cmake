# Shared build helpers. Every library and program of the project goes through
# these so that warnings, the precompiled Qt headers and the Qt modules are the
# same everywhere (a precompiled header is only reused when flags agree).
#
# Two link sets: logic libraries get Qt Core, Gui, Sql and Network and no
# widget module, so a widget header included in a logic file does not compile;
# window libraries, programs and tests get the widget modules too.

set(VARNEL_WARNINGS -Wall -Wextra)

add_library(varnel_qt_logic INTERFACE)
target_link_libraries(varnel_qt_logic INTERFACE Qt6::Core Qt6::Gui Qt6::Sql Qt6::Network)
# Includes are written from the project root: "common/config/IniFile.h".
target_include_directories(varnel_qt_logic INTERFACE ${PROJECT_SOURCE_DIR})

add_library(varnel_qt INTERFACE)
target_link_libraries(varnel_qt INTERFACE varnel_qt_logic Qt6::Widgets Qt6::PrintSupport)

# varnel_library(<name> SOURCES ... [LIBS ...])
# A static logic library: no widget module on its include path or link line.
function(varnel_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC varnel_qt_logic ${ARG_LIBS})
  target_compile_options(${name} PRIVATE ${VARNEL_WARNINGS})
  target_precompile_headers(${name} REUSE_FROM varnel_pch_logic)
  set_property(GLOBAL APPEND PROPERTY VARNEL_LOGIC_LIBS ${name})
endfunction()

# varnel_ui_library(<name> SOURCES ... [LIBS ...])
# A static library of windows and controls.
function(varnel_ui_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC varnel_qt ${ARG_LIBS})
  target_compile_options(${name} PRIVATE ${VARNEL_WARNINGS})
  target_precompile_headers(${name} REUSE_FROM varnel_pch)
endfunction()

# varnel_program(<name> SOURCES ... [LIBS ...])
function(varnel_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE varnel_qt ${ARG_LIBS})
  target_compile_options(${name} PRIVATE ${VARNEL_WARNINGS})
  target_precompile_headers(${name} REUSE_FROM varnel_pch)
endfunction()

# Adds every sub-folder of the current folder that has a CMakeLists.txt, in
# name order, so a new subsystem needs no edit of its parent.
function(varnel_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
