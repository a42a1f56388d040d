// The name of the one file the run makes besides the case files: the
// scratch file each arc list is staged in, in the current directory, which
// the steps on it and their words name; and the room a case file's name
// is built and kept in.
#ifndef VOKGEN_FILES_FILE_NAMES_H_
#define VOKGEN_FILES_FILE_NAMES_H_

#include <cstddef>

inline constexpr char kScratchName[] = "tmp.tmp";

// "vok" and a case number's digits and ".in", with room to spare.
constexpr std::size_t kCaseNameSize = 256;

#endif  // VOKGEN_FILES_FILE_NAMES_H_
