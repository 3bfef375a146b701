/*
 * Static callbacks recover the fake from the context pointer and record what passes through it.
 * Allocate enters each block it hands out in one map of live blocks, and Free releases only
 * pointers found there, so the map decides ownership. The remaining callbacks just count the call
 * and return a zero result where they have one.
 */
#include "fake_client.h"

#include <cstdlib>

namespace vxtest {

namespace {
FakeClient* Self(void* context) { return static_cast<FakeClient*>(context); }
}  // namespace

FakeClient::~FakeClient() {
  for (auto& [p, size] : live_) std::free(p);
}

void* FakeClient::Allocate(void* context, uint32_t size) {
  FakeClient* c = Self(context);
  ++c->allocationCalls_;
  // The count already includes this call: after 5 calls, FailNthAllocation(2) sets 7, so the 7th
  // call alone fails.
  if (c->failAt_ != 0 && c->allocationCalls_ == c->failAt_) {
    ++c->failedAllocations_;
    return nullptr;
  }
  // A zero-size request still gets its own non-null pointer, but is recorded as size 0.
  void* p = std::calloc(1, size == 0 ? 1 : size);
  if (p == nullptr) {
    ++c->failedAllocations_;
    return nullptr;
  }
  c->live_[p] = size;
  ++c->allocations_;
  return p;
}

int FakeClient::Free(void* context, void* pointer) {
  FakeClient* c = Self(context);
  if (pointer == nullptr) {
    ++c->nullFrees_;
    return 0;
  }
  auto it = c->live_.find(pointer);
  if (it == c->live_.end()) {
    ++c->badFrees_;
    return 0;
  }
  // Erased before release, so a second free of the pointer misses the map.
  c->live_.erase(it);
  std::free(pointer);
  ++c->frees_;
  return 1;
}

int FakeClient::QueryRegistry(void* context, const char*, uint32_t*) {
  ++Self(context)->otherCalls_;
  return 0;
}

void FakeClient::Print(void* context, const char*, const char*, va_list) {
  ++Self(context)->otherCalls_;
}

void* FakeClient::OpenFile(void* context, const char*, uint32_t) {
  ++Self(context)->otherCalls_;
  return nullptr;
}

bool FakeClient::CloseFile(void* context, void*) {
  ++Self(context)->otherCalls_;
  return false;
}

uint32_t FakeClient::WriteFile(void* context, void*, const void*, uint32_t, uint32_t) {
  ++Self(context)->otherCalls_;
  return 0;
}

uint32_t FakeClient::ReadFile(void* context, void*, void*, uint32_t) {
  ++Self(context)->otherCalls_;
  return 0;
}

void* FakeClient::AllocateShaderMemory(void* context, uint32_t, void*) {
  ++Self(context)->otherCalls_;
  return nullptr;
}

size_t FakeClient::liveBytes() const {
  size_t n = 0;
  for (auto& [p, size] : live_) n += size;
  return n;
}

// A live zero-size block also gives 0; IsLive tells the two apart.
size_t FakeClient::BlockSize(const void* p) const {
  auto it = live_.find(const_cast<void*>(p));
  return it == live_.end() ? 0 : it->second;
}

}  // namespace vxtest
