# Shared build helpers. Every library and program of the project goes through
# these so that warnings, the precompiled Qt headers and the Qt modules are the
# same everywhere (a precompiled header is only reused when flags agree).

set(VARNEL_WARNINGS -Wall -Wextra)

# All Qt modules every target links; keeping the set identical lets one
# precompiled header serve every target.
add_library(varnel_qt INTERFACE)
target_link_libraries(varnel_qt INTERFACE
  Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Sql Qt6::Network Qt6::PrintSupport)
# Includes are written from the project root: "common/config/IniFile.h".
target_include_directories(varnel_qt INTERFACE ${PROJECT_SOURCE_DIR})

# varnel_library(<name> SOURCES ... [LIBS ...])
# A static library of one subsystem. Its folder is on the include path of
# whoever links it.
function(varnel_library name)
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
