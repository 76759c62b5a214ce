# Writes a C++ source that compiles a file into a program as one of its
# resources. Run as
#   cmake -DINPUT=file -DOUTPUT=source -DICON=id -P embed_resource.cmake
# for its icon resource `id` (the file a PNG or an icon file), or as
#   cmake -DINPUT=file -DOUTPUT=source -DTYPE=type -DNAME=name -P embed_resource.cmake
# for a named resource (type and name as FindResourceA takes them: "#n" for
# the number n).
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" length)
math(EXPR size "${length} / 2")
if(DEFINED ICON)
  string(SUBSTRING "${hex}" 0 16 head)
  # A PNG file, or an icon file (reserved 0, type 1).
  if(NOT head STREQUAL "89504e470d0a1a0a" AND NOT head MATCHES "^00000100")
    message(FATAL_ERROR "${INPUT} is neither a PNG nor an icon file")
  endif()
  set(what "icon resource ${ICON}")
  set(header standin/icon_resource.h)
  set(registration "standin::IconResourceRegistration registration(${ICON}, data, ${size})")
else()
  set(what "resource ${NAME} of type ${TYPE}")
  set(header standin/named_resource.h)
  set(registration "standin::NamedResourceRegistration registration(\"${TYPE}\", \"${NAME}\", data, ${size})")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
if(size EQUAL 0)
  set(bytes "0") # an array holds one element at least; the resource's size stays 0
endif()
file(WRITE "${OUTPUT}" "// Generated from ${INPUT}: ${what}.
#include \"${header}\"

namespace {
const unsigned char data[] = {
${bytes}};
const ${registration};
} // namespace
")
