# SPDX-License-Identifier: MIT
# Writes a C++ source holding every SVG drawing of ICON_DIR as a string constant, so the
# program carries its icons inside itself. Run with -DICON_DIR=... -DOUTPUT=...
# A file gui/icons/axkdelvane_icon_<thing>.svg becomes the resource "AxkDELVANE_ICON_<THING>".
file(GLOB icon_files "${ICON_DIR}/axkdelvane_icon_*.svg")
list(SORT icon_files)
if(NOT icon_files)
  message(FATAL_ERROR "No icons found in ${ICON_DIR}")
endif()

set(delimiter "svg")
set(text "// Generated from gui/icons/ by gui/embed_icons.cmake at build time: do not edit.\n")
string(APPEND text "#include \"gui/embedded_icons.h\"\n\nnamespace zeth {\n\n")
string(APPEND text "const EmbeddedIcon embeddedIcons[] = {\n")
foreach(icon_file ${icon_files})
  get_filename_component(stem "${icon_file}" NAME_WE)
  string(REGEX REPLACE "^axkdelvane_icon_" "" thing "${stem}")
  string(TOUPPER "${thing}" thing)
  file(READ "${icon_file}" drawing)
  string(FIND "${drawing}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${icon_file} contains the raw-string delimiter )${delimiter}\"")
  endif()
  string(APPEND text "    {\"AxkDELVANE_ICON_${thing}\", R\"${delimiter}(${drawing})${delimiter}\"},\n")
endforeach()
string(APPEND text "};\n\nconst std::size_t embeddedIconCount = sizeof(embeddedIcons) / sizeof(embeddedIcons[0]);\n")
string(APPEND text "\n}  // namespace zeth\n")

file(WRITE "${OUTPUT}" "${text}")
