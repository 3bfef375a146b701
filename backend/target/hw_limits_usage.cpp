// The resource usage the target records in the current hardware shader record
// while a shader is translated and assembled: which texture resources,
// four-texel fetches, samplers and constant buffers it uses, which resources
// each sampler fetches, how often each resource is fetched, which channels its
// values reach and which resources affect the alpha output.
#include "backend/ir/compiler.h"
#include "backend/ir/compiler_external.h"
#include "backend/target/hw_limits.h"
#include "sc_interface.h"

namespace {

constexpr uint32_t kResources = 128;
constexpr uint32_t kSamplers = 32;
constexpr uint32_t kConstBuffers = 32;

// The record, or null while a merged pair compiles (two source records in
// the vertex and geometry slots) or when there is none.
_SC_HWSHADER* UsageRecord(Compiler* c, bool evenWhenMerged) {
  if (c == nullptr) return nullptr;
  const CompilerExternal* handle = c->handle;
  if (!evenWhenMerged && handle != nullptr &&
      handle->srcShaders[kSlotVertex] != handle->srcShaders[kSlotGeometry]) {
    return nullptr;
  }
  return c->GetHw();
}

bool InRange(int n, uint32_t count) { return n >= 0 && static_cast<uint32_t>(n) < count; }

void SetBit(uint32_t* words, int n) { words[n >> 5] |= 1u << (n & 31); }
bool TestBit(const uint32_t* words, int n) { return ((words[n >> 5] >> (n & 31)) & 1u) != 0; }

}  // namespace

void HwLimits::RecordTextureResource(int r, Compiler* c) {
  _SC_HWSHADER* hw = UsageRecord(c, false);
  if (hw != nullptr && InRange(r, kResources)) SetBit(hw->texResourceUsage, r);
}

void HwLimits::RecordResourceUsedByFetch4(int r, Compiler* c) {
  _SC_HWSHADER* hw = UsageRecord(c, false);
  if (hw != nullptr && InRange(r, kResources)) SetBit(hw->fetch4ResourceUsage, r);
}

void HwLimits::RecordTextureSampler(int s, Compiler* c) {
  _SC_HWSHADER* hw = UsageRecord(c, false);
  if (hw != nullptr && InRange(s, kSamplers)) SetBit(&hw->texSamplerUsage, s);
}

void HwLimits::RecordConstBuffer(int b, Compiler* c) {
  _SC_HWSHADER* hw = UsageRecord(c, false);
  if (hw != nullptr && InRange(b, kConstBuffers)) SetBit(&hw->constBufUsage, b);
}

void HwLimits::RecordSamplerResourceMapping(int s, int r, Compiler* c) {
  _SC_HWSHADER* hw = UsageRecord(c, false);
  if (hw != nullptr && InRange(s, kSamplers) && InRange(r, kResources)) {
    SetBit(hw->samplerResourceMapping[s], r);
  }
}

void HwLimits::IncrementNumFetchPerResource(int r, Compiler* c) {
  _SC_HWSHADER* hw = UsageRecord(c, false);
  if (hw != nullptr && InRange(r, kResources)) ++hw->numFetchesPerTexResource[r];
}

void HwLimits::RecordUsedChannelForFetchedResource(int r, int channel, Compiler* c) {
  _SC_HWSHADER* hw = UsageRecord(c, false);
  if (hw != nullptr && InRange(r, kResources) && InRange(channel, 4)) {
    SetBit(hw->dstChannelUsesPerResource[channel], r);
  }
}

void HwLimits::RecordResourceAffectAlphaOut(int r, Compiler* c) {
  _SC_HWSHADER* hw = UsageRecord(c, true);
  if (hw != nullptr && InRange(r, kResources)) SetBit(hw->ResourcesAffectAlphaOutput, r);
}

bool HwLimits::IsTextureResourceUsed(int r, Compiler* c) {
  _SC_HWSHADER* hw = UsageRecord(c, true);
  return hw != nullptr && InRange(r, kResources) && TestBit(hw->texResourceUsage, r);
}

bool HwLimits::IsResourceUsedByFetch4(int r, Compiler* c) {
  _SC_HWSHADER* hw = UsageRecord(c, true);
  return hw != nullptr && InRange(r, kResources) && TestBit(hw->fetch4ResourceUsage, r);
}

bool HwLimits::IsTextureSamplerUsed(int s, Compiler* c) {
  _SC_HWSHADER* hw = UsageRecord(c, true);
  return hw != nullptr && InRange(s, kSamplers) && TestBit(&hw->texSamplerUsage, s);
}

bool HwLimits::IsConstBufferUsed(int b, Compiler* c) {
  _SC_HWSHADER* hw = UsageRecord(c, true);
  return hw != nullptr && InRange(b, kConstBuffers) && TestBit(&hw->constBufUsage, b);
}
