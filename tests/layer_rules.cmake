# A layer includes only its own headers and those of the layers below it.
# Each row compiles one include that breaks that rule, with the include
# directories and flags of the layer's library, and passes only when the
# compiler says that it cannot find the header: the build itself refuses
# the include, whatever the code around it.
#
# An include by a relative path out of the layer's folder would be found
# beside the source; a build step of the layer refuses it instead
# (cmake/layer_includes.cmake), and its row runs that step on a folder
# holding the include.
#
# Row: the layer's library, then the include as it would stand in its code.
set(layer_rules
  "path_system_platform|\"simulation/world.h\""
  "path_system_simulation|\"sweep/sweep.h\""
  "path_system_simulation|<QImage>"
  "path_system_simulation|\"../sweep/sweep_settings.h\""
  "path_system_run|\"headless/options.h\""
  "path_system_run|\"sweep/sweep.h\""
  "path_system_run|\"ui/CellForm.h\""
  "path_system_run|<QImage>"
  "path_system_run|\"../headless/options.h\""
  "path_system_headless|\"sweep/sweep.h\""
  "path_system_headless|\"plot/sweep_plot.h\""
  "path_system_headless|\"ui/window_main.h\""
  "path_system_headless|<QImage>"
  "path_system_headless|\"web/web_world.h\""
  "path_system_sweep|\"plot/sweep_plot.h\""
  "path_system_sweep|\"ui/window_main.h\""
  "path_system_sweep|<QImage>"
  "path_system_web|\"headless/options.h\""
  "path_system_web|\"sweep/sweep.h\""
  "path_system_web|\"plot/sweep_plot.h\""
  "path_system_web|\"ui/window_main.h\""
  "path_system_web|<QImage>"
)
if(TARGET path_system_plot AND PATH_SYSTEM_BUILD_UI)
  list(APPEND layer_rules "path_system_plot|\"ui/window_main.h\"")
endif()

foreach(rule IN LISTS layer_rules)
  string(REPLACE "|" ";" rule "${rule}")
  list(GET rule 0 layer)
  list(GET rule 1 include)
  string(REGEX REPLACE "^[<\"](.*)[>\"]$" "\\1" header "${include}")
  string(REPLACE "path_system_" "" folder "${layer}")
  set(relative FALSE)
  if(header MATCHES "^\\.\\./")
    set(relative TRUE)
  endif()
  # A probe of a header that is not there would pass for the wrong reason.
  if(relative AND NOT EXISTS "${PROJECT_SOURCE_DIR}/src/${folder}/${header}")
    message(FATAL_ERROR "layer rule ${layer} ${include}: src/${folder}/${header} does not exist")
  elseif(NOT relative AND include MATCHES "^\"" AND NOT EXISTS "${PROJECT_SOURCE_DIR}/src/${header}")
    message(FATAL_ERROR "layer rule ${layer} ${include}: src/${header} does not exist")
  endif()
  string(REGEX REPLACE "[^A-Za-z0-9]+" "_" name "${layer}_includes_${header}")
  string(REGEX REPLACE "_$" "" name "${name}")
  string(REGEX REPLACE "_includes_+" "_includes_" name "${name}")
  string(REPLACE "path_system_" "" name "${name}")
  if(relative)
    string(REPLACE "_includes_" "_includes_relative_" name "${name}")
    # The include in a source of a folder like the layer's, through the
    # layer's own build step.
    set(probe "${CMAKE_CURRENT_BINARY_DIR}/layer_rules/${name}/${folder}")
    file(CONFIGURE OUTPUT "${probe}/probe.cpp" CONTENT "#include ${include}\n")
    add_test(NAME layer_rule_${name}
      COMMAND ${CMAKE_COMMAND} -DFOLDER=${probe} -P ${PROJECT_SOURCE_DIR}/cmake/layer_includes.cmake)
    set_tests_properties(layer_rule_${name} PROPERTIES
      PASS_REGULAR_EXPRESSION "probe.cpp: #include [^\n]*: a relative include reaches out of the layer")
    continue()
  endif()
  set(source "${CMAKE_CURRENT_BINARY_DIR}/layer_rules/${name}.cpp")
  file(CONFIGURE OUTPUT "${source}" CONTENT "#include ${include}\n")
  add_library(layer_rule_${name} OBJECT EXCLUDE_FROM_ALL "${source}")
  target_link_libraries(layer_rule_${name} PRIVATE ${layer})
  add_test(NAME layer_rule_${name}
    COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR} --target layer_rule_${name})
  string(REGEX REPLACE "([][.+*?()^$|\\\\])" "\\\\\\1" pattern "${header}")
  # gcc: "sweep/sweep.h: No such file or directory";
  # clang: "'sweep/sweep.h' file not found".
  set_tests_properties(layer_rule_${name} PROPERTIES
    PASS_REGULAR_EXPRESSION "${pattern}'?:? (No such file or directory|file not found)"
    # One build in the build tree at a time.
    RESOURCE_LOCK build_tree)
endforeach()
