# Every u"..." literal of the component's name and message tables (method and
# property names, both aliases, message formats, class and extension names)
# must appear in each README given, so that the documentation names what the
# component really answers to.
#   cmake -DTABLES=addin/contract.h "-DREADMES=README.md;README.ru.md" -P readme_names.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT TABLES OR NOT READMES)
  message(FATAL_ERROR "readme_names: give -DTABLES=FILE and -DREADMES=FILE;FILE")
endif()

file(READ "${TABLES}" rest)
# Comments may quote names too; only the code's literals count.
string(REGEX REPLACE "//[^\n]*" "" rest "${rest}")
set(docs)
foreach(readme IN LISTS READMES)
  file(READ "${readme}" doc)
  list(APPEND docs "${readme}")
  set("doc_${readme}" "${doc}")
endforeach()

# Literals are taken one at a time from the text, not through a list, so a
# literal holding ';' stays whole.
set(count 0)
set(missing 0)
while(TRUE)
  string(REGEX MATCH "u\"([^\"\\\\]|\\\\.)*\"" literal "${rest}")
  if(literal STREQUAL "")
    break()
  endif()
  string(FIND "${rest}" "${literal}" at)
  string(LENGTH "${literal}" n)
  math(EXPR at "${at} + ${n}")
  string(SUBSTRING "${rest}" ${at} -1 rest)

  string(REGEX REPLACE "^u\"(.*)\"$" "\\1" text "${literal}")
  # A trailing line break is not part of what a reader looks for; the other
  # escapes stand for their character.
  string(REGEX REPLACE "(\\\\n)+$" "" text "${text}")
  string(REPLACE "\\\"" "\"" text "${text}")
  string(REPLACE "\\\\" "\\" text "${text}")
  if(text STREQUAL "")
    continue()
  endif()
  math(EXPR count "${count} + 1")
  foreach(readme IN LISTS docs)
    string(FIND "${doc_${readme}}" "${text}" found)
    if(found EQUAL -1)
      message("${readme}: does not mention \"${text}\" (from ${TABLES})")
      math(EXPR missing "${missing} + 1")
    endif()
  endforeach()
endwhile()

if(count EQUAL 0)
  message(FATAL_ERROR "readme_names: no u\"...\" literal found in ${TABLES}")
endif()
if(missing GREATER 0)
  message(FATAL_ERROR "readme_names: ${missing} mention(s) missing")
endif()
message("readme_names: all ${count} literals of ${TABLES} are in every README")
