// The hash built for the target's baseline instruction set: the path
// every machine has, and the one the others must match.
#include "hash/byte_hash_path.h"

const ByteHashPath kByteHashPortable = {Start, Add, Digest};
