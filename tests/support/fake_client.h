// A counting fake client for the back end's allocate and free callbacks.
//
// Allocations are zero-filled (the back end relies on it), every live block is
// tracked so that frees of unknown or already freed pointers are counted
// instead of corrupting the heap, and the N-th following allocation can be made
// to fail. The other client callbacks are dummies that count their calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "sc_interface.h"

namespace vxtest {

class FakeClient {
 public:
  FakeClient() = default;
  // Releases blocks still live so a failing test does not leak into the next.
  ~FakeClient();
  FakeClient(const FakeClient&) = delete;
  FakeClient& operator=(const FakeClient&) = delete;

  // The callbacks; the context is the FakeClient.
  static void* Allocate(void* context, uint32_t size);
  static int Free(void* context, void* pointer);
  static int QueryRegistry(void* context, const char* key, uint32_t* value);
  static void Print(void* context, const char* text, const char* format, va_list args);
  static void* OpenFile(void* context, const char* name, uint32_t mode);
  static bool CloseFile(void* context, void* file);
  static uint32_t WriteFile(void* context, void* file, const void* buffer, uint32_t size,
                            uint32_t count);
  static uint32_t ReadFile(void* context, void* file, void* buffer, uint32_t size);
  static void* AllocateShaderMemory(void* context, uint32_t size, void* pointer);

  void* context() { return this; }

  // Makes the n-th following allocation answer null (1 = the next one); 0 = off.
  void FailNthAllocation(unsigned long n) { failAt_ = n == 0 ? 0 : allocationCalls_ + n; }

  // Successful allocations and frees of live blocks.
  unsigned long allocations() const { return allocations_; }
  unsigned long frees() const { return frees_; }
  // Every call of Allocate, failed or not.
  unsigned long allocationCalls() const { return allocationCalls_; }
  unsigned long failedAllocations() const { return failedAllocations_; }
  // Frees of a pointer that is not a live block (double or foreign frees).
  unsigned long badFrees() const { return badFrees_; }
  // Frees of null.
  unsigned long nullFrees() const { return nullFrees_; }
  // Calls of the callbacks the back end must never call.
  unsigned long otherCalls() const { return otherCalls_; }

  size_t liveBlocks() const { return live_.size(); }
  size_t liveBytes() const;
  bool IsLive(const void* p) const { return live_.count(const_cast<void*>(p)) != 0; }
  // Size of a live block, 0 when the pointer is not one.
  size_t BlockSize(const void* p) const;

 private:
  std::unordered_map<void*, size_t> live_;
  unsigned long allocations_ = 0;
  unsigned long frees_ = 0;
  unsigned long allocationCalls_ = 0;
  unsigned long failedAllocations_ = 0;
  unsigned long badFrees_ = 0;
  unsigned long nullFrees_ = 0;
  unsigned long otherCalls_ = 0;
  unsigned long failAt_ = 0;
};

// A client interface record over a fake client: its context and every
// callback the IL-level interface requires (no print callback).
inline _SC_SC2CLIENT_INTERFACE ClientOf(FakeClient& fake, uint32_t targetKind) {
  _SC_SC2CLIENT_INTERFACE client = {};
  client.targetKind = targetKind;
  client.context = fake.context();
  client.allocate = &FakeClient::Allocate;
  client.free = &FakeClient::Free;
  client.queryRegistry = &FakeClient::QueryRegistry;
  client.openFile = &FakeClient::OpenFile;
  client.closeFile = &FakeClient::CloseFile;
  client.writeFile = &FakeClient::WriteFile;
  client.readFile = &FakeClient::ReadFile;
  return client;
}

}  // namespace vxtest
