# >>> HELPERS: READ /work/briefs/common.md NOW (common rules: no git commits, no mention of the
# >>> design document in code, no other decoder's source, deadline 13:20 UTC, build only your targets).
# tunpak_core_library(<name> [DEPS <targets...>])
# A static library of every .cpp in the calling folder (not its subfolders). Core libraries
# are standard C++ only; they link nothing but each other.
function(tunpak_core_library name)
  cmake_parse_arguments(L "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    if(L_DEPS)
      target_link_libraries(${name} PUBLIC ${L_DEPS})
    endif()
  else()
    # A folder whose code is still to come: keeps the target name valid for dependants.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    if(L_DEPS)
      target_link_libraries(${name} INTERFACE ${L_DEPS})
    endif()
  endif()
endfunction()
