# Fails when a file of the skin or of the packer includes a Qt header, or when LINKED (the
# libraries the skin and the packer reach) holds a Qt library.
file(GLOB_RECURSE files ${ROOT}/ui/skin/*.h ${ROOT}/ui/skin/*.cpp ${ROOT}/tools/pack/*.h
     ${ROOT}/tools/pack/*.cpp)
set(found "")
foreach(path IN LISTS files)
  file(STRINGS ${path} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]Q")
  foreach(line IN LISTS lines)
    string(APPEND found "${path}: ${line}\n")
  endforeach()
endforeach()
foreach(library IN LISTS LINKED)
  if(library MATCHES "Qt")
    string(APPEND found "links ${library}\n")
  endif()
endforeach()
if(found)
  message(FATAL_ERROR "The skin and the packer must not use Qt:\n${found}")
endif()
