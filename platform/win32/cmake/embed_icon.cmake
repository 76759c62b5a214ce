# Writes a C++ source that compiles an icon file into a program as its icon
# resource ID. Run as: cmake -DINPUT=file -DOUTPUT=source -DID=n -P embed_icon.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" length)
string(SUBSTRING "${hex}" 0 16 head)
# A PNG file, or an icon file (reserved 0, type 1).
if(NOT head STREQUAL "89504e470d0a1a0a" AND NOT head MATCHES "^00000100")
  message(FATAL_ERROR "${INPUT} is neither a PNG nor an icon file")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
math(EXPR size "${length} / 2")
file(WRITE "${OUTPUT}" "// Generated from ${INPUT}: icon resource ${ID}.
#include \"standin/icon_resource.h\"

namespace {
const unsigned char data[] = {
${bytes}};
const standin::IconResourceRegistration registration(${ID}, data, ${size});
} // namespace
")
