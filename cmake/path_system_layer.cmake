# The folders of src/ are layers, lowest first: platform, simulation,
# headless, plot, ui; web (the browser's binding) stands on headless beside
# plot and ui. Each is a library of its own that links only the layers below
# it.
#
# Headers are included as "folder/file.h". A layer's library offers its own
# folder under that name and nothing else: a folder in the build tree that
# holds only a link to src/FOLDER. So a source reaches the headers of another
# layer only through linking that layer, and an include of a layer above it,
# or of Qt in a Qt-free layer, does not compile. tests/layer_rules.cmake
# checks that it does not.
function(path_system_layer target folder)
  set(root "${PROJECT_BINARY_DIR}/layers/${folder}")
  file(MAKE_DIRECTORY "${root}")
  file(CREATE_LINK "${PROJECT_SOURCE_DIR}/src/${folder}" "${root}/${folder}" SYMBOLIC)
  target_include_directories(${target} PUBLIC "${root}")
endfunction()
