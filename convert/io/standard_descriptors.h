// SPDX-License-Identifier: MIT
// Descriptors 0, 1 and 2 made valid at a program's start, for both programs.
//
// A program started with standard input, output or error closed (`2>&-`)
// would give that number to the next file it opens: an output file would
// then take the diagnostics, an input would pass for standard output, an X
// connection would take Qt's warnings. OpenClosedStandardDescriptors(),
// called first in main before anything else is opened, opens /dev/null on
// each of the three that is closed (for reading on 0, for writing on 1 and
// 2) and leaves the open ones as they are. It returns false when one of them
// could not be opened; the program should then end at once with status 1.
// On Windows (standard_descriptors_win32.cpp) the standard handles and the C
// runtime's descriptors 0 to 2 are made valid the same way, on NUL.
#ifndef VANTREL_CONVERT_IO_STANDARD_DESCRIPTORS_H_
#define VANTREL_CONVERT_IO_STANDARD_DESCRIPTORS_H_

namespace vantrel {

bool OpenClosedStandardDescriptors() noexcept;

}  // namespace vantrel

#endif  // VANTREL_CONVERT_IO_STANDARD_DESCRIPTORS_H_
