# The Debian packages, built by CPack from the install rules
# (scripts/package.sh), one per install component:
#   cli     path-system-cli    build/path-system-cli_VERSION_ARCH.deb: the
#           program without Qt or FFmpeg (runner, sweeps, merge, replay),
#           its manual page and docs; what a cluster node needs
#   window  path-system        the window and the sweep's plots (Qt), with
#           the menu entry, icon and AppStream data; movies too (FFmpeg)
#   movie   path-system-movie  movies for the command-line program (FFmpeg,
#           no Qt)
# The command-line program hands the window, plots and movies to the other
# two (src/hand_over.h), so both depend on it.
# The application's id names the desktop entry and the AppStream component;
# it must never change once released. The home page is where docs/ of this
# tree is published (the screenshot is its docs/window.png); the project
# has none yet, so both are placeholders of the reserved example.org domain
# until its owners set them.
set(PATH_SYSTEM_APP_ID "org.example.path_system" CACHE STRING "The application id (reverse domain name) of the desktop entry and the AppStream component")
set(PATH_SYSTEM_HOMEPAGE "https://example.org/path-system" CACHE STRING "Where the project's docs/ folder is published (no trailing slash)")

set(PATH_SYSTEM_COMPONENTS cli window movie)
set(PATH_SYSTEM_PACKAGES path-system-cli path-system path-system-movie)

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${PATH_SYSTEM_COMPONENTS})
set(CPACK_DEBIAN_CLI_PACKAGE_NAME path-system-cli)
set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME path-system)
set(CPACK_DEBIAN_MOVIE_PACKAGE_NAME path-system-movie)
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME path-system)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The window and movies run through the command-line program of the very
# same build.
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "path-system-cli (= ${CPACK_PACKAGE_VERSION})")
set(CPACK_DEBIAN_MOVIE_PACKAGE_DEPENDS "path-system-cli (= ${CPACK_PACKAGE_VERSION})")
set(CPACK_PACKAGE_VENDOR "the path system developers")
set(CPACK_PACKAGE_CONTACT "the path system developers <path-system@example.org>")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# The install rules run with the prefix /usr into the package's tree, so
# that what they write names /usr (the manual page's paths).
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PATH_SYSTEM_HOMEPAGE})
# Run-time dependencies from the libraries each package's program links
# (dpkg-shlibdeps), added to those above: zlib for all; Qt for the window;
# FFmpeg's libavformat, libavcodec and libavutil for the window and movies.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Its first line is the summary, the rest the long description.
set(path_system_about "Agents walk over a toroidal grid of cells, one cell per step, sensing a
\"chemical\" field that the lead agent's walk lays down. A seed and its
settings give the same walk and the same picture on every x86-64 machine.")
set(CPACK_DEBIAN_WINDOW_DESCRIPTION "agents walking over a toroidal grid, sensing a chemical field
${path_system_about}
.
This package is the Qt window: it shows the grid and the walk with controls
for the cell size, the sensing angle, the wiggle, the pace and the share of
the grid visited; runs can be saved and replayed. It also draws the plots
of sweeps (--sweep --plot) and records movies.")
set(CPACK_DEBIAN_CLI_DESCRIPTION "agents on a toroidal grid sensing a chemical field (command line)
${path_system_about}
.
This package is the program without a window, for workstations and cluster
nodes alike: runs (--headless: traces, snapshots, frames), replays of run
records, and sweeps of many runs over a grid of settings into a CSV file,
split into shards across machines and merged (--sweep). It needs neither Qt
nor FFmpeg: the package path-system adds the window and the sweeps' plots,
path-system-movie the movies.")
set(CPACK_DEBIAN_MOVIE_DESCRIPTION "agents on a toroidal grid sensing a chemical field (movies)
${path_system_about}
.
This package adds movies (--headless --movie) to the command-line program
of path-system-cli, through FFmpeg's libraries, without Qt.")
include(CPack)
