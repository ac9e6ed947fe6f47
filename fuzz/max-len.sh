#!/bin/sh
# Prints the longest input worth giving a fuzz target: long enough for what it parses (a
# first-frame scan reads up to 5187 bytes, a free-format search up to 10000, a wrapped file its
# blocks), short enough that each input decodes only a few dozen frames.
case "$1" in
fuzz_frame_header) echo 12288 ;;
fuzz_decoder_frames) echo 8192 ;;
fuzz_decode_stream | fuzz_seek_operations | fuzz_player_operations | fuzz_skin_bitmap) echo 16384 ;;
fuzz_outside_text) echo 8192 ;;
*) echo 65536 ;;
esac
