# cmake -DINPUT=file.js -DOUTPUT=file.cpp -DSYMBOL=name -P embed_text.cmake
# Writes a C++ source holding the file's text as a char array (no raw-string pitfalls).
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}.part"
  "// Generated from ${INPUT}; do not edit.\n"
  "#include <string_view>\n"
  "namespace quorvane::shell {\n"
  "namespace { constexpr char kData[] = {${bytes} 0}; }\n"
  "extern const std::string_view ${SYMBOL}(kData, sizeof kData - 1);\n"
  "}\n")
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
