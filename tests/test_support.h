// Helpers shared by the tests: scratch directories, whole files, and runs
// of a real program with its standard output and exit status.
#ifndef VOKGEN_TESTS_TEST_SUPPORT_H_
#define VOKGEN_TESTS_TEST_SUPPORT_H_

#include <string>
#include <vector>

// A fresh empty directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Makes the current directory DIR for as long as it lives.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::string& dir);
  ~WorkingDirectory();
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  std::string previous_;
};

struct ProgramRun {
  int exitStatus;  // -1 when the program did not exit normally
  std::string output;
};

// Runs ARGV (argv[0] looked up on PATH) in DIR with standard input closed.
ProgramRun RunProgram(const std::vector<std::string>& argv, const std::string& dir);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);
// The names in DIR, sorted.
std::vector<std::string> ListDir(const std::string& dir);
// Lowercase hex SHA-256 of a file, from coreutils' sha256sum.
std::string Sha256(const std::string& path);

#endif  // VOKGEN_TESTS_TEST_SUPPORT_H_
