# cmake -DBACKGROUND=<bmp> -DCONTROLS=<bmp> -DOUTPUT=<cpp> -P EmbedSkin.cmake
# Writes the built-in skin's two BMP files as byte arrays, without their 14-byte file headers.
function(bytes_of file out_var)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" length)
  if(length LESS 28)
    message(FATAL_ERROR "${file} is not a BMP file")
  endif()
  string(SUBSTRING "${hex}" 28 -1 hex) # drop the file header
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" hex "${hex}")
  set(${out_var} "${hex}" PARENT_SCOPE)
endfunction()

bytes_of("${BACKGROUND}" background)
bytes_of("${CONTROLS}" controls)
file(WRITE "${OUTPUT}.tmp" "// Generated from resources/skin/*.bmp by ui/skin/EmbedSkin.cmake; do not edit.
#include \"ui/skin/BuiltInSkin.h\"

namespace {
const std::uint8_t kBackground[] = {
${background}};
const std::uint8_t kControls[] = {
${controls}};
} // namespace

std::span<const std::uint8_t> builtInBackgroundDib() { return kBackground; }
std::span<const std::uint8_t> builtInControlSheetDib() { return kControls; }
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
