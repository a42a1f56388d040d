// The bytes a file hands over or reads, hashed as they pass, for the
// checks that compare what a file holds with what this run wrote.
//
//   HashTextFile(file, hash)  from now on every byte FILE hands over or
//                             reads is added to HASH, under this run's
//                             seed and the hash path of its CPU.
//   StartRunHash(hash)        HASH started afresh the same way, for bytes
//                             read by other means.
#ifndef VOKGEN_GUARD_WATCHED_BYTES_H_
#define VOKGEN_GUARD_WATCHED_BYTES_H_

#include "files/text_file.h"
#include "hash/byte_hash.h"

void HashTextFile(TextFile& file, ByteHash& hash);
void StartRunHash(ByteHash& hash);

#endif  // VOKGEN_GUARD_WATCHED_BYTES_H_
