# Read by cpack (CPACK_PROJECT_CONFIG_FILE). The player loads GTK's libraries itself, so they are
# not NEEDED and dpkg-shlibdeps does not see them: each library the build wrote down (with the
# player's trampolines) is mapped to its package here, with the floor that package's shlibs
# file gives (the build machine's version, which shlibdeps would give too), and added to the
# package's dependencies.
if(NOT CPACK_GENERATOR STREQUAL "DEB" OR NOT CPACK_TUNPAK_TOOLKIT_LIBRARIES)
  return()
endif()
if(NOT EXISTS "${CPACK_TUNPAK_TOOLKIT_LIBRARIES}")
  message(FATAL_ERROR "${CPACK_TUNPAK_TOOLKIT_LIBRARIES} is missing: build tunpak-player first")
endif()
file(STRINGS "${CPACK_TUNPAK_TOOLKIT_LIBRARIES}" lines)
set(depends ${CPACK_DEBIAN_PACKAGE_DEPENDS})
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^([^ ]+) (.+)$")
    continue()
  endif()
  set(soname ${CMAKE_MATCH_1})
  get_filename_component(directory "${CMAKE_MATCH_2}" DIRECTORY)
  execute_process(COMMAND dpkg-query -S "${directory}/${soname}" OUTPUT_VARIABLE owner
                  RESULT_VARIABLE status ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0 OR NOT owner MATCHES "^([^:,]+)(:[^:]+)?: ")
    message(FATAL_ERROR "no Debian package holds ${directory}/${soname}")
  endif()
  set(package ${CMAKE_MATCH_1})
  # "libgtk-3.so.0" is "libgtk-3 0" in a shlibs file.
  set(dependency "")
  execute_process(COMMAND dpkg-query --control-path ${package} shlibs OUTPUT_VARIABLE shlibs
                  ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(soname MATCHES "^(.+)\\.so\\.(.+)$" AND shlibs AND EXISTS "${shlibs}")
    set(key "${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ")
    file(STRINGS "${shlibs}" entries)
    foreach(entry IN LISTS entries)
      string(FIND "${entry}" "${key}" at)
      if(at EQUAL 0)
        string(LENGTH "${key}" length)
        string(SUBSTRING "${entry}" ${length} -1 dependency)
        break()
      endif()
    endforeach()
  endif()
  if(NOT dependency)
    # No shlibs entry: the installed upstream version is the floor.
    execute_process(COMMAND dpkg-query -W -f=\${Version} ${package} OUTPUT_VARIABLE version
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REGEX REPLACE "^([0-9]+:)?([^-]+)(-.*)?$" "\\2" version "${version}")
    set(dependency "${package} (>= ${version})")
  endif()
  list(APPEND depends "${dependency}")
endforeach()
list(REMOVE_DUPLICATES depends)
list(JOIN depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
