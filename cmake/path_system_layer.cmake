# The folders of src/ are layers, lowest first: platform, simulation,
# headless, plot, ui; web (the browser's binding) stands on headless beside
# plot and ui. Each is a library of its own that links only the layers below
# it.
#
# Headers are included as "folder/file.h". A layer's library offers its own
# folder under that name and nothing else: a folder in the build tree that
# holds only a link to src/FOLDER. So a source reaches the headers of another
# layer only through linking that layer, and an include of a layer above it,
# or of Qt in a Qt-free layer, does not compile. An include by a relative
# path ("../headless/sweep.h") would still be found beside the source: a build
# step before the layer's library (cmake/layer_includes.cmake) refuses every
# such include in the folder. tests/layer_rules.cmake checks both.
function(path_system_layer target folder)
  set(root "${PROJECT_BINARY_DIR}/layers/${folder}")
  file(MAKE_DIRECTORY "${root}")
  file(CREATE_LINK "${PROJECT_SOURCE_DIR}/src/${folder}" "${root}/${folder}" SYMBOLIC)
  target_include_directories(${target} PUBLIC "${root}")

  file(GLOB files CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/${folder}/*.h"
       "${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp")
  set(stamp "${root}/includes-checked")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND ${CMAKE_COMMAND} -DFOLDER=${PROJECT_SOURCE_DIR}/src/${folder} -DSTAMP=${stamp}
            -P ${PROJECT_SOURCE_DIR}/cmake/layer_includes.cmake
    DEPENDS ${files} "${PROJECT_SOURCE_DIR}/cmake/layer_includes.cmake"
    COMMENT "No relative includes out of src/${folder}"
    VERBATIM)
  add_custom_target(${target}_includes DEPENDS "${stamp}")
  add_dependencies(${target} ${target}_includes)
endfunction()
