#pragma once

// Opens /dev/null in place of any of the descriptors 0, 1 and 2 that is
// closed, as careful Unix tools do at start-up: else the first file the
// program opens takes descriptor 1 or 2, and messages or rows meant for
// standard output or error end up inside it. False when /dev/null cannot be
// opened (then the program must not write any file).
bool OpenStandardDescriptors();
