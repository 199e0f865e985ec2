# Writes the overlay's typefaces as a C++ source of byte arrays, at build time
# (game/CMakeLists.txt runs it whenever a font file or this script changes):
#
#   cmake -DREGULAR=<.ttf> -DBOLD=<.ttf> -DOUTPUT=<.cpp> -P EmbedFonts.cmake
#
# CMake itself reads the files, so a cross-build needs no program of its own
# for this, and it takes a fraction of a second for both (about 400 KB each).
# The source names the files only by their names, so that it does not depend
# on where the build found them.
foreach(variable REGULAR BOLD OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "EmbedFonts.cmake needs -D${variable}=...")
  endif()
endforeach()

set(source "// The overlay's typefaces, from the TrueType files the build found: not to be edited.\n")
string(APPEND source "#include \"game/render/EmbeddedFonts.h\"\n")
foreach(weight Regular Bold)
  string(TOUPPER ${weight} variable)
  set(file ${${variable}})
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" digits)
  if(digits EQUAL 0)
    message(FATAL_ERROR "The font file ${file} is empty.")
  endif()
  math(EXPR size "${digits} / 2")
  # Two hex digits a byte; 24 bytes a line, which keeps the file readable and
  # its lines short enough for any editor.
  string(REPEAT "[0-9a-f]" 48 line)
  string(REGEX REPLACE "(${line})" "\\1\n" bytes "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
  get_filename_component(name ${file} NAME)
  string(APPEND source "\n// ${name}, ${size} bytes.\n"
    "extern const unsigned char embeddedSans${weight}[] = {\n${bytes}};\n"
    "extern const size_t embeddedSans${weight}Size = sizeof embeddedSans${weight};\n")
endforeach()

file(WRITE ${OUTPUT} "${source}")
