// Reads a variable of GLib: the trampoline generator must refuse it.
extern "C" const unsigned glib_major_version;

unsigned glibMajorVersion() {
    return glib_major_version;
}
