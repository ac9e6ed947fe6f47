#pragma once

#include <cstdint>
#include <span>

// The skin the player shows before a wrapped player file gives one, and for a slot a wrapped file
// leaves empty. Packed DIBs (BMP files without the 14-byte file header), made by
// resources/skin/make_builtin_skin.py.
std::span<const std::uint8_t> builtInBackgroundDib();
std::span<const std::uint8_t> builtInControlSheetDib();
