// SHA-256 of every case file the program writes.
#ifndef VOKGEN_TESTS_CASE_DIGESTS_H_
#define VOKGEN_TESTS_CASE_DIGESTS_H_

#include <map>
#include <string>

// Taken once the bytes were checked against the structural checks of
// vokgen_test.cc and an independent re-implementation; a change
// here is a change of every file the program has ever written.
inline const std::map<std::string, std::string> kDigests = {
    {"vok4.in", "37485ac31ddc1a9a5ad475195c7e385c399ab7c55626872f99c1b090a2e66b7c"},
    {"vok5.in", "c1074713d8ae811ab419d72134f319b88235916ec728767f212ef91887895d60"},
    {"vok6.in", "5219fb1150b95e9d84921222acbded7cb71df5a21a080bcdaad9d9c6ce3c82d7"},
    {"vok7.in", "7cd83a06a30cad9dff9e8871735f1810997af12479cc25419671f72d2dcd2e8b"},
    {"vok8.in", "13430e56ce0400b8162a6f62c94945effbd3e93f6695bfe80c33ba0c676f2d36"},
    {"vok9.in", "31a12a0524c21fe02f19eaef4608e0d11c683e1850df06923bec4d18f9105b90"},
    {"vok10.in", "83f703d4822a7703f7d7552ff5e1df4c0b21f06be05492d28ea68f41367adebb"},
    {"vok11.in", "d7930c330a4230e64c5a8ac6bfc3500b498992b73a3551f502ff46d05a3fea32"},
};

#endif  // VOKGEN_TESTS_CASE_DIGESTS_H_
