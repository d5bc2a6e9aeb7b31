# Refuses an include that climbs out of a layer's folder by a relative path
# ("../headless/sweep.h"): the compiler would find it beside the source,
# past the folder of links that keeps each layer to its own headers and those
# below. Run as a build step of every layer (path_system_layer):
#   cmake -DFOLDER=src/simulation -DSTAMP=file -P layer_includes.cmake
# fails naming the file and the include; otherwise it touches STAMP.
file(GLOB sources "${FOLDER}/*.h" "${FOLDER}/*.cpp")
set(refused FALSE)
foreach(source IN LISTS sources)
  file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*\\.\\.[^\"]*\"")
  foreach(include IN LISTS includes)
    string(STRIP "${include}" include)
    # One line each, as a compiler names a fault (an error message wraps).
    message(NOTICE "${source}: ${include}: a relative include reaches out of the layer; "
                   "include \"folder/file.h\" of this layer or a layer below")
    set(refused TRUE)
  endforeach()
endforeach()
if(refused)
  message(FATAL_ERROR "relative includes out of ${FOLDER}")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
