/*
 * Defines the generator's one shared state, 0 even before any reset.
 */
#include "random/random.h"

std::uint32_t RandomState = 0;

void ResetRandom() { RandomState = 0; }
