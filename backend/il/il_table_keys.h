// Key functions of the translation's integer-keyed associated lists (the
// function tables and the interface pointers): the key is a small integer
// stored in the key pointer itself.
#pragma once

// The key's low 32 bits as a signed integer, remainder 37 (negative keys give
// negative values; the list masks the result into its bucket range).
int HashTableIndex(void* key);
// The two keys as unsigned 64-bit values: -1, 0 or 1.
int CmpTableIndex(void* a, void* b);
