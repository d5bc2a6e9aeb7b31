# The Debian package, built by CPack from the install rules
# (scripts/package.sh): build/path-system_VERSION_ARCH.deb.
# The application's id names the desktop entry and the AppStream component;
# it must never change once released. The home page is where docs/ of this
# tree is published (the screenshot is its docs/window.png); the project
# has none yet, so both are placeholders of the reserved example.org domain
# until its owners set them.
set(PATH_SYSTEM_APP_ID "org.example.path_system" CACHE STRING "The application id (reverse domain name) of the desktop entry and the AppStream component")
set(PATH_SYSTEM_HOMEPAGE "https://example.org/path-system" CACHE STRING "Where the project's docs/ folder is published (no trailing slash)")

set(CPACK_GENERATOR DEB)
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME path-system)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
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
# Run-time dependencies from the libraries the binary links (dpkg-shlibdeps):
# Qt, zlib, and FFmpeg's libavformat, libavcodec and libavutil for movies.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Its first line is the summary, the rest the long description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "agents walking over a toroidal grid, sensing a chemical field
Agents walk over a toroidal grid of cells, one cell per step, sensing a
\"chemical\" field that the lead agent's walk lays down. A Qt window shows
the grid and the walk with controls for the cell size, the sensing angle,
the wiggle, the pace and the share of the grid visited; runs can be saved
and replayed.
.
The same program runs without a window (--headless: traces, snapshots,
frames for a movie) and sweeps many runs over a grid of settings into a CSV
file and a plot (--sweep). A seed and its settings give the same walk and
the same picture on every x86-64 machine.")
include(CPack)
