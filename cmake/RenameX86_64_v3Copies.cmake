# cmake -DNM=<nm> -DREADELF=<readelf> -DOBJCOPY=<objcopy> -DLIBRARY=<library>
#       -P RenameX86_64_v3Copies.cmake
#
# Renames, in a static library of x86-64-v3 kernels, every C++ symbol it
# defines as weak: the copies of inline functions and templates (and of their
# data) that its objects compile from our headers and the standard library's,
# which the baseline build compiles as well, under the same names. The linker
# keeps one copy of such a name for every caller, so one build would run the
# other's code: the x86-64-v3 kernel a baseline step, or (on a processor
# without AVX2) the baseline path an x86-64-v3 one. Renamed (name.x86_64_v3,
# shown as "[clone .x86_64_v3]"), the x86-64-v3 copies serve only the
# x86-64-v3 objects, however much or little the compiler inlined. The entry
# points, plain functions in Vantor::x86_64_v3, are strong and keep their names.
# The COMDAT groups that hold such copies are renamed with them (a group's
# name, not its symbols', decides which copy the linker keeps: a constructor's
# group is named after neither of its two symbols).

foreach(variable NM READELF OBJCOPY LIBRARY)
  if(NOT ${variable})
    message(FATAL_ERROR "RenameX86_64_v3Copies.cmake needs -D${variable}=...")
  endif()
endforeach()

# run(<variable> <command>...): the output of a command that has to succeed.
function(run variable)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE output RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed")
  endif()
  set(${variable} "${output}" PARENT_SCOPE)
endfunction()

# Weak definitions (nm's POSIX form, "name type value size"): W (code),
# V (data), u (unique data, static locals); and COMDAT groups (readelf:
# "COMDAT group section [n] `.group' [name]"; other groups, such as clang's
# coverage counters' with their function, merge nothing). The same name in
# several objects is one copy to rename.
run(symbols ${NM} -P --defined-only ${LIBRARY})
run(groups ${READELF} -g -W ${LIBRARY})
string(REGEX MATCHALL "(^|\n)_Z[^ \n]* [WVu] " weak "${symbols}")
string(REGEX MATCHALL "COMDAT group section \\[ *[0-9]+\\] `\\.group' \\[_Z[^] ]*\\]" signatures "${groups}")
set(names "")
foreach(entry ${weak} ${signatures})
  string(REGEX REPLACE "^(\n|COMDAT group section \\[ *[0-9]+\\] `\\.group' \\[)?([^] ]+).*$" "\\2" name "${entry}")
  if(NOT name MATCHES "\\.x86_64_v3$")
    list(APPEND names ${name})
  endif()
endforeach()
list(REMOVE_DUPLICATES names)
if(NOT names)
  return()
endif()

set(renames "")
foreach(name ${names})
  string(APPEND renames "${name} ${name}.x86_64_v3\n")
endforeach()
file(WRITE "${LIBRARY}.renames" "${renames}")
run(ignored ${OBJCOPY} --redefine-syms=${LIBRARY}.renames ${LIBRARY})
