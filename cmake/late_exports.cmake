cmake_minimum_required(VERSION 3.21)
# Two steps around the program's link with the late module:
# - with OBJECTS_FILE (one object per line): writes OUTPUT, a linker dynamic list of every global
#   name those objects define or use, and OUTPUT.defined, the names they define for themselves
#   (neither weak nor unique: those are the inline functions and templates both sides hold);
# - with PROGRAM: fails when the program defines one of the names in DEFINED, which would stand
#   in for the module's own at run time, as a name defined by two floors would.

# The global names nm lists (`nm -P`: "name type …" per line) in `names`, and the names of the
# types matching `type_pattern` in `typed`.
function(list_names nm_arguments type_pattern names typed)
  execute_process(COMMAND ${NM} -P ${nm_arguments} OUTPUT_VARIABLE table RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "nm failed on ${nm_arguments}")
  endif()
  string(REGEX MATCHALL "(^|\n)[^ \n:]+ [A-Za-z] " entries "${table}")
  set(all)
  set(matching)
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^\n?([^ ]+) ([A-Za-z]) .*" "\\1;\\2" pair "${entry}")
    list(GET pair 0 name)
    list(GET pair 1 type)
    list(APPEND all "${name}")
    if(type MATCHES "${type_pattern}")
      list(APPEND matching "${name}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES all)
  list(REMOVE_DUPLICATES matching)
  set(${names} "${all}" PARENT_SCOPE)
  set(${typed} "${matching}" PARENT_SCOPE)
endfunction()

if(PROGRAM)
  list_names("-D;--defined-only;${PROGRAM}" "." program_names unused)
  file(STRINGS ${DEFINED} module_names)
  set(twice)
  foreach(name IN LISTS module_names)
    if(name IN_LIST program_names)
      list(APPEND twice ${name})
    endif()
  endforeach()
  if(twice)
    list(JOIN twice "\n  " shown)
    message(FATAL_ERROR "Defined both by the program and by its late module:\n  ${shown}")
  endif()
  return()
endif()

file(STRINGS ${OBJECTS_FILE} objects)
list_names("-g;${objects}" "^[TDBRG]$" names defined)
list(SORT names)
list(JOIN names ";\n  " body)
file(WRITE ${OUTPUT}.tmp "{\n  ${body};\n};\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
list(JOIN defined "\n" defined_text)
file(WRITE ${OUTPUT}.defined "${defined_text}\n")
