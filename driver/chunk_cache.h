// The back-end arenas' chunks of the standard size, kept by the driver
// layer's allocation callbacks while the compiler state lives. A compile
// empties its scratch arena several times and releases every arena at its
// end; without the cache each chunk would go back to the heap and the next
// pass would have fresh pages faulted in and zeroed by the system.
//
// A chunk is known by its address: the allocate callback records every
// chunk of the standard size it hands out, and the free callback keeps a
// recorded chunk (up to kMaxHeldBytes in all) instead of giving it back.
// A kept chunk is zeroed when it is taken again, as the allocate callback
// promises, and it counts as an allocation call for the platform's test
// hooks, so an injected failure fails it as it would fail os_calloc.
// Under the address sanitizer a kept chunk is unaddressable until taken.
#pragma once

#include <cstddef>
#include <cstdint>

#include "backend/ir/arena.h"

namespace sclchunks {

// Bytes of an ordinary arena chunk, header included.
inline constexpr uint32_t kChunkBytes = static_cast<uint32_t>(Arena::kMinChunkUsable + Arena::kChunkHeader);
// At most this much is kept at any time.
inline constexpr size_t kMaxHeldBytes = size_t{4} << 20;
inline constexpr uint32_t kMaxHeldChunks = static_cast<uint32_t>(kMaxHeldBytes / kChunkBytes);

// Zero-filled storage of `size` bytes: a kept chunk when `size` is the
// standard size and one is kept, else os_calloc. Null on failure.
void* Allocate(uint32_t size);
// Keeps a chunk handed out by Allocate, or gives the storage to os_free.
void Free(void* p);
// Gives every kept chunk to os_free and forgets the chunks handed out (those
// still in use go to os_free when they come back).
void Release();
// Bytes kept now.
size_t HeldBytes();

}  // namespace sclchunks
