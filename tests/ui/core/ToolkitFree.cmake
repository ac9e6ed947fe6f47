# Fails when a file of the shell core includes a header of GTK, GDK, GLib, cairo, Pango or X11,
# or when LINKED (what the shell core and its tests reach) holds one of their libraries or a
# project library built on them (the skin's text, the toolkit link targets).
file(GLOB_RECURSE files ${ROOT}/ui/core/*.h ${ROOT}/ui/core/*.cpp)
set(found "")
foreach(path IN LISTS files)
  file(STRINGS ${path} lines
       REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](gtk|gdk|glib|gio|cairo|pango|X11|Q)[-/.a-zA-Z]")
  foreach(line IN LISTS lines)
    string(APPEND found "${path}: ${line}\n")
  endforeach()
endforeach()
foreach(library IN LISTS LINKED)
  string(TOLOWER "${library}" name)
  if(name MATCHES "gtk|gdk|glib|gio|cairo|pango|x11|qt|tunpak_skin|tunpak_app|tunpak_dialogs")
    string(APPEND found "links ${library}\n")
  endif()
endforeach()
if(found)
  message(FATAL_ERROR "The shell core must build and test without a toolkit:\n${found}")
endif()
