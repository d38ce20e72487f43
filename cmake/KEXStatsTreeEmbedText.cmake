# Turns a text file into a C++ source that defines it as one string: run as
#   cmake -DINPUT=<file> -DOUTPUT=<source> -DSYMBOL=<name> -DHEADER=<header> -DNAMESPACE=<ns> -P KEXStatsTreeEmbedText.cmake
# The bytes are written as character codes, so any text, quotes and backslashes included,
# arrives as it is in the file.
file(READ "${INPUT}" bytes HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," codes "${bytes}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n  " codes "${codes}")
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.new"
  "// ${SYMBOL}: the text of ${name}, made from that file by the build; edit the file, not this.\n"
  "#include \"${HEADER}\"\n\n"
  "namespace ${NAMESPACE}\n{\nnamespace\n{\nconst char kText[] = {\n  ${codes}0};\n} // namespace\n\n"
  "const char* const ${SYMBOL} = kText;\n} // namespace ${NAMESPACE}\n")
# Replaced only when it changed, so that nothing is rebuilt for an unchanged asset.
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
