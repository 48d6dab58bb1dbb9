# The Windows resource icon holds exactly the 256 px picture the other systems show: one entry,
# 256 x 256, 32 bits, stored as that PNG's bytes.
#   cmake -DSOURCE_DIR=<source> -P check_icons.cmake
file(READ ${SOURCE_DIR}/runner/windows/brevalo.ico ico HEX)
file(READ ${SOURCE_DIR}/runner/icons/brevalo-256.png png HEX)
file(SIZE ${SOURCE_DIR}/runner/icons/brevalo-256.png png_size)
string(SUBSTRING "${ico}" 0 44 header)
# reserved 0, type 1 (icon), 1 entry; width 0 and height 0 (256), no palette, 1 plane, 32 bits
if(NOT header MATCHES "^000001000100000000000100200")
  message(FATAL_ERROR "brevalo.ico is not one 256 px 32-bit entry: ${header}")
endif()
string(SUBSTRING "${ico}" 44 -1 payload)
if(NOT payload STREQUAL png)
  message(FATAL_ERROR "brevalo.ico does not hold runner/icons/brevalo-256.png")
endif()
