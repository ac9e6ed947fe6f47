# Fails when a file of the skin or of the packer includes a toolkit header (GTK, GDK or Qt), or
# when LINKED (the libraries the skin and the packer reach) holds a toolkit library: they draw
# with no display at all. Pango and cairo are not toolkits: they draw into memory.
file(GLOB_RECURSE files ${ROOT}/ui/skin/*.h ${ROOT}/ui/skin/*.cpp ${ROOT}/tools/pack/*.h
     ${ROOT}/tools/pack/*.cpp)
set(found "")
foreach(path IN LISTS files)
  file(STRINGS ${path} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](Q|gtk/|gdk/)")
  foreach(line IN LISTS lines)
    string(APPEND found "${path}: ${line}\n")
  endforeach()
endforeach()
foreach(library IN LISTS LINKED)
  if(library MATCHES "Qt|TUNPAK_GTK|gtk|gdk")
    string(APPEND found "links ${library}\n")
  endif()
endforeach()
if(found)
  message(FATAL_ERROR "The skin and the packer must not use a toolkit:\n${found}")
endif()
