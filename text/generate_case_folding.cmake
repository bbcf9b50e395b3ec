# Writes OUTPUT, a C++ header holding Unicode's simple case folding (the
# lines of status C and S of INPUT, Unicode's CaseFolding.txt) as a table of
# {code point, folded code point} sorted by code point. Run at build time
# (cmake -DINPUT=... -DOUTPUT=... -P generate_case_folding.cmake), so that
# the table follows the Unicode data the build machine has, never the C
# library's locale.
if(NOT EXISTS "${INPUT}")
  message(FATAL_ERROR "No case folding data at ${INPUT}: install Debian's unicode-data")
endif()
file(STRINGS "${INPUT}" lines REGEX "^[0-9A-F]+; [CS]; [0-9A-F]+;")
set(rows "")
set(count 0)
foreach(line IN LISTS lines)
  string(REGEX MATCH "^([0-9A-F]+); [CS]; ([0-9A-F]+);" match "${line}")
  string(APPEND rows "    {0x${CMAKE_MATCH_1}, 0x${CMAKE_MATCH_2}},\n")
  math(EXPR count "${count} + 1")
endforeach()
if(count LESS 1000)
  message(FATAL_ERROR "Only ${count} simple case foldings read from ${INPUT}")
endif()
file(WRITE "${OUTPUT}.new"
"// Written by text/generate_case_folding.cmake from ${INPUT}: do not edit.
#pragma once

namespace orvendel::internal {

struct CaseFoldingPair {
  char32_t from;
  char32_t to;
};

// Unicode's simple case folding (statuses C and S), sorted by from.
inline constexpr CaseFoldingPair kCaseFolding[] = {
${rows}};

}  // namespace orvendel::internal
")
# Replaced only when it changed, so that nothing is rebuilt for nothing.
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
