# cmake -DICON_DIR=<dir> -DSIZES=<16,32,...> -DOUTPUT=<cpp> -P EmbedIcon.cmake
# Writes the icon's PNG files, tunpak-player-<size>.png, as byte arrays.
string(REPLACE "," ";" SIZES "${SIZES}")
set(arrays "")
set(entries "")
foreach(size IN LISTS SIZES)
  file(READ "${ICON_DIR}/tunpak-player-${size}.png" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" hex "${hex}")
  string(APPEND arrays "const std::uint8_t kIcon${size}[] = {\n${hex}};\n")
  string(APPEND entries "    {${size}, kIcon${size}},\n")
endforeach()
file(WRITE "${OUTPUT}.tmp" "// Generated from resources/icons/*.png by ui/EmbedIcon.cmake; do not edit.
#include \"ui/AppIcon.h\"

namespace {
${arrays}
const AppIconImage kImages[] = {
${entries}};
} // namespace

std::span<const AppIconImage> appIconImages() { return kImages; }
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
