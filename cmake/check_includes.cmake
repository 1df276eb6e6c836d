# cmake -DROOT=<dir> -DFOLDERS=<a,b,...> [-DSKIP=<c,d,...>] [-DSTAMP=<file>] -P check_includes.cmake
#
# Refuses an #include whose path leaves the folder of the file ("../x.h",
# "sub/../../x.h") or is absolute, in the C and C++ sources under the given
# folders of ROOT (SKIP: folders below them left out). The compiler looks for
# a quoted include beside the including file before the include folders, so
# such a path reaches headers that the layer's include folder leaves out.
# Each refusal names the file and line; any refusal fails the script. STAMP,
# when given, is touched after a clean pass.

if(NOT ROOT OR NOT FOLDERS)
  message(FATAL_ERROR "check_includes: ROOT and FOLDERS are required")
endif()
string(REPLACE "," ";" folders "${FOLDERS}")
string(REPLACE "," ";" skips "${SKIP}")

set(files "")
foreach(folder IN LISTS folders)
  if(NOT IS_DIRECTORY "${ROOT}/${folder}")
    message(FATAL_ERROR "check_includes: no folder ${ROOT}/${folder}")
  endif()
  file(GLOB_RECURSE found "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.hpp"
    "${ROOT}/${folder}/*.c" "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.inc")
  list(APPEND files ${found})
endforeach()
foreach(skip IN LISTS skips)
  list(FILTER files EXCLUDE REGEX "^${ROOT}/${skip}/")
endforeach()
list(REMOVE_DUPLICATES files)
list(SORT files)

# A path component "..", or a leading "/".
set(bad_include "^[ \t]*#[ \t]*include[ \t]*[<\"](/|([^>\"]*/)?\\.\\.[/>\"])")

set(refused 0)
foreach(f IN LISTS files)
  file(STRINGS "${f}" hits REGEX "${bad_include}")
  if(NOT hits)
    continue()
  endif()
  # Only a file with a refusal is read whole, to find the line numbers.
  file(READ "${f}" text)
  file(RELATIVE_PATH rel "${ROOT}" "${f}")
  set(from 0)
  foreach(hit IN LISTS hits)
    string(SUBSTRING "${text}" ${from} -1 rest)
    string(FIND "${rest}" "${hit}" at)
    math(EXPR at "${at} + ${from}")
    string(SUBSTRING "${text}" 0 ${at} before)
    string(REGEX MATCHALL "\n" newlines "${before}")
    list(LENGTH newlines line)
    math(EXPR line "${line} + 1")
    string(STRIP "${hit}" shown)
    message("${rel}:${line}: include leaves its folder (name it from the source root): ${shown}")
    math(EXPR refused "${refused} + 1")
    string(LENGTH "${hit}" len)
    math(EXPR from "${at} + ${len}")
  endforeach()
endforeach()

if(refused)
  message(FATAL_ERROR "check_includes: ${refused} include(s) leave their folder")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
