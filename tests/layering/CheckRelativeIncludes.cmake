# The layers' include trees only hold when every include with a folder in it is found from an
# include root: one found beside the including file (say "propagation/X.h" from src/cpp/sync)
# would reach past them. -DSOURCE_ROOT=<project source folder>
file(GLOB_RECURSE sources
  ${SOURCE_ROOT}/src/cpp/*.cpp ${SOURCE_ROOT}/src/cpp/*.h ${SOURCE_ROOT}/app/*.cpp ${SOURCE_ROOT}/app/*.h
  ${SOURCE_ROOT}/modules/*.cpp ${SOURCE_ROOT}/modules/*.h ${SOURCE_ROOT}/core/*.cpp ${SOURCE_ROOT}/core/*.h)
set(found "")
foreach(source ${sources})
  get_filename_component(folder ${source} DIRECTORY)
  file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*/[^\"]*\"")
  foreach(line ${lines})
    string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" path "${line}")
    if(EXISTS ${folder}/${path})
      list(APPEND found "${source}: ${path}")
    endif()
  endforeach()
endforeach()
if(found)
  string(REPLACE ";" "\n" found "${found}")
  message(FATAL_ERROR "Includes found beside the including file:\n${found}")
endif()
