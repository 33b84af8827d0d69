# Compiles one include of a layer's own header and one of a header from the layer above it, with
# the layer's own include path: the first must compile, the second must not be found.
# -DCOMPILER= -DINCLUDES=<dirs separated by |> -DOWN=<header> -DABOVE=<header> -DWORK=<folder>
string(REPLACE "|" ";" includes "${INCLUDES}")
set(flags -std=c++17 -fsyntax-only)
foreach(dir ${includes})
  list(APPEND flags -I${dir})
endforeach()
file(MAKE_DIRECTORY ${WORK})

file(WRITE ${WORK}/own.cpp "#include \"${OWN}\"\n")
execute_process(COMMAND ${COMPILER} ${flags} ${WORK}/own.cpp RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OWN} does not compile within its layer:\n${errors}")
endif()

file(WRITE ${WORK}/above.cpp "#include \"${ABOVE}\"\n")
execute_process(COMMAND ${COMPILER} ${flags} ${WORK}/above.cpp RESULT_VARIABLE result ERROR_VARIABLE errors)
if(result EQUAL 0)
  message(FATAL_ERROR "${ABOVE} compiles from a layer below it")
endif()
if(NOT errors MATCHES "No such file or directory")
  message(FATAL_ERROR "${ABOVE} fails for another reason than not being found:\n${errors}")
endif()
message(STATUS "${ABOVE}: ${errors}")
