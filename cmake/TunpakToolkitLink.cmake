# tunpak_toolkit_link(NAME PKG_TARGET): an INTERFACE target NAME with PKG_TARGET's headers and
# compile options always, and its libraries for every program but one that loads them itself
# when it reaches the toolkit (the player, see ui/ToolkitLoader.h), marked with the target
# property TUNPAK_TOOLKIT_DEFERRED. The tests link them as usual, so that a misspelt call still
# fails to link there.
function(tunpak_toolkit_link name pkg_target)
  add_library(${name} INTERFACE)
  target_include_directories(${name} INTERFACE
    $<TARGET_PROPERTY:${pkg_target},INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_options(${name} INTERFACE
    $<TARGET_PROPERTY:${pkg_target},INTERFACE_COMPILE_OPTIONS>)
  target_link_libraries(${name} INTERFACE
    $<$<NOT:$<BOOL:$<TARGET_PROPERTY:TUNPAK_TOOLKIT_DEFERRED>>>:${pkg_target}>)
endfunction()
