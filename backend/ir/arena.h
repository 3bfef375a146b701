// Chunked bump allocator of the back end and the narrow owner interface it
// allocates through.
//
// Every byte an arena hands out reads as zero: chunks come zero-filled from the
// owner's allocate callback and Arena::Free zeroes what it takes back. Running out
// of memory never returns to the caller: the arena asks its owner for the
// out-of-memory exit (result 2 and a jump back to the compile entry).
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

// What an arena needs of its owner (the Compiler in the library, a small fake in
// tests): the client's allocate and free callbacks with the client context bound,
// and the out-of-memory exit.
class ArenaOwner {
 public:
  // Zero-filled storage of size bytes from the client, or null.
  virtual void* ClientAllocate(uint32_t size) = 0;
  // Gives storage obtained from ClientAllocate back to the client.
  virtual void ClientFree(void* p) = 0;
  // Clears the retry request, stores result 2 (out of memory) and jumps back to
  // the jump point of the compile entry. Never returns.
  [[noreturn]] virtual void OutOfMemoryExit() = 0;

 protected:
  ~ArenaOwner() = default;
};

class Arena {
 public:
  // Usable bytes of an ordinary chunk and the size of a chunk's header.
  static constexpr size_t kMinChunkUsable = 12248;
  static constexpr size_t kChunkHeader = 16;

  explicit Arena(ArenaOwner* owner) : owner_(owner) {}
  ~Arena() { ReleaseInternal(); }
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // Bump allocation of size bytes rounded up to a multiple of 8; takes a new
  // chunk when the newest one cannot hold it (an allocation that ends exactly at
  // the chunk's end still fits). Malloc(0) returns the bump pointer unchanged.
  void* Malloc(size_t size) {
    if (size > SIZE_MAX - 7) OutOfMemory();
    size_t rounded = (size + 7) & ~static_cast<size_t>(7);
    if (rounded > static_cast<size_t>(end_ - next_)) Grow(rounded);
    latest_ = next_;
    next_ += rounded;
    return latest_;
  }

  // count * size bytes, computed without wrapping; a product that does not fit
  // takes the out-of-memory exit.
  void* Calloc(size_t count, size_t size);

  // Takes a chunk of max(round8(size), 12248) + 16 bytes from the owner and makes
  // it the newest chunk. A chunk that would not fit the client's 32-bit size
  // takes the out-of-memory exit.
  void Grow(size_t size);

  // Gives back the latest allocation when recycling is on: its bytes are zeroed
  // and the bump pointer moves back to it. Any other pointer is ignored.
  void Free(void* p) {
    if (recycle_ && p != nullptr && p == latest_) {
      ZeroBytes(latest_, static_cast<size_t>(next_ - latest_));
      next_ = latest_;
    }
  }

  // Bytes held: all chunks' total sizes less the unused tail of the newest one
  // (0 without a chunk). Summed in size_t so that many chunks cannot wrap it.
  size_t Size() const;

  // Every chunk goes back to the owner; the arena is empty afterwards and can be
  // used again.
  void ReleaseInternal();

  void SetRecycle(bool on) { recycle_ = on ? 1 : 0; }
  bool Recycle() const { return recycle_ != 0; }
  ArenaOwner* Owner() const { return owner_; }

  // Deletable objects: a block of the object's size plus one word; the word holds
  // the arena and the object starts after it.
  void* PlaceObject(size_t size) {
    if (size > SIZE_MAX - sizeof(void*) - 7) OutOfMemory();
    void** block = static_cast<void**>(Malloc(size + sizeof(void*)));
    block[0] = this;
    return block + 1;
  }
  // Gives a placed object's block back through the arena word in front of it.
  static void FreeObject(void* object) {
    if (object == nullptr) return;
    void** block = static_cast<void**>(object) - 1;
    static_cast<Arena*>(block[0])->Free(block);
  }
  // Retires a placed object's storage instead of giving it back: it is never
  // handed out again, so that a pointer still naming the destroyed object
  // names no other. In the sanitizer build the bytes are poisoned, and any
  // later read or write through such a pointer stops the program there.
  static void RetireObject(void* object, size_t size) {
    if (object == nullptr) return;
    PoisonBytes(object, size);
  }
  // The arena a placed object came from.
  static Arena* ArenaOf(const void* object) {
    return static_cast<Arena*>(static_cast<void* const*>(object)[-1]);
  }

  // The owner's out-of-memory exit; an owner whose exit came back would leave
  // the caller without storage, so that stops the process.
  [[noreturn]] void OutOfMemory() {
    owner_->OutOfMemoryExit();
    __builtin_trap();
  }

 private:
  static void ZeroBytes(char* p, size_t n);
  // Marks bytes unusable / usable again for the address checker of the
  // sanitizer build; nothing in any other build.
  static void PoisonBytes(const void* p, size_t n);
  static void UnpoisonBytes(const void* p, size_t n);

  ArenaOwner* owner_;
  char* chunks_ = nullptr;  // newest chunk; each chunk's first word links the older one
  char* next_ = nullptr;    // first free byte of the newest chunk
  char* end_ = nullptr;     // one past the newest chunk
  char* latest_ = nullptr;  // start of the most recent allocation
  uint8_t recycle_ = 0;
};

// Base of classes whose objects are placed in an arena with their arena word:
// `new (arena) T(...)` places one, `delete p` (or a deleting destructor) hands its
// storage back to that arena, which reclaims it only when it is still the latest
// allocation. Adds no state and keeps trivially destructible classes so.
struct ArenaPlaced {
  static void* operator new(size_t size, Arena* arena) { return arena->PlaceObject(size); }
  static void operator delete(void* object) { Arena::FreeObject(object); }
  // Matches the placement form (used only if a constructor could throw).
  static void operator delete(void* object, Arena*) { Arena::FreeObject(object); }
};
