// The name of the one file the run makes besides the case files: the
// scratch file each arc list is staged in, in the current directory, which
// the steps on it and their words name.
#ifndef VOKGEN_FILES_FILE_NAMES_H_
#define VOKGEN_FILES_FILE_NAMES_H_

inline constexpr char kScratchName[] = "tmp.tmp";

#endif  // VOKGEN_FILES_FILE_NAMES_H_
