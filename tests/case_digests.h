// SHA-256 of every case file the program writes. The three of a default
// run come from SHA256SUMS at the top of the tree, the record users check
// a run against; the extra cases' are kept here.
#ifndef VOKGEN_TESTS_CASE_DIGESTS_H_
#define VOKGEN_TESTS_CASE_DIGESTS_H_

#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

#ifndef VOKGEN_SHA256SUMS_PATH
#error "the build defines VOKGEN_SHA256SUMS_PATH"
#endif

// Taken once the bytes were checked against the structural checks of
// vokgen_test.cc and an independent re-implementation; a change here is a
// change of every file the program has ever written.
inline std::map<std::string, std::string> LoadDigests() {
  std::map<std::string, std::string> digests = {
      {"vok4.in", "37485ac31ddc1a9a5ad475195c7e385c399ab7c55626872f99c1b090a2e66b7c"},
      {"vok5.in", "c1074713d8ae811ab419d72134f319b88235916ec728767f212ef91887895d60"},
      {"vok6.in", "5219fb1150b95e9d84921222acbded7cb71df5a21a080bcdaad9d9c6ce3c82d7"},
      {"vok7.in", "7cd83a06a30cad9dff9e8871735f1810997af12479cc25419671f72d2dcd2e8b"},
      {"vok8.in", "13430e56ce0400b8162a6f62c94945effbd3e93f6695bfe80c33ba0c676f2d36"},
  };
  std::ifstream sums(VOKGEN_SHA256SUMS_PATH);
  std::string digest;
  std::string name;
  while (sums >> digest >> name) digests[name] = digest;
  for (const char* wanted : {"vok9.in", "vok10.in", "vok11.in"}) {
    if (digests.count(wanted) == 0) {
      throw std::runtime_error(std::string("SHA256SUMS lacks ") + wanted);
    }
  }
  return digests;
}

inline const std::map<std::string, std::string> kDigests = LoadDigests();

#endif  // VOKGEN_TESTS_CASE_DIGESTS_H_
