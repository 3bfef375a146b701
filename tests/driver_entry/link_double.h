// Doubles for the driver layer's link-side code: a linker whose lists and
// per-stage IL the test sets, and a recording back end that stands in for
// the compile of a stage record.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "backend/ir/compiler_external.h"
#include "driver/kvask_stage_compile.h"
#include "frontend/shader_handles.h"
#include "include/sh_link_records.h"

namespace linktest {

// Lets a test feed the link-side code by hand and see what reaches the back end. The test fills
// the public vectors of the linker double and passes its handle; the getters then lend pointers
// into those vectors. While a RecordingBackEnd lives, g_kvaskBackEndCompile points at its static
// Compile, which finds the instance through current(), stores a BackEndCall and writes scripted
// results into the record. Fill the vectors before the code under test runs, since growing one can
// move the data it was lent.
class ListLinker : public TLinker {
 public:
  ListLinker() : TLinker(sink) {}
  bool link(TVector<TCompiler*>&, ShLinkerOptions&) override { return true; }
  const void* getObjectCode(EShLanguage stage) override {
    const std::vector<uint32_t>& il = stage == EShLangVertex ? vertexIL : fragmentIL;
    return il.empty() ? nullptr : il.data();
  }
  // The size counts 32-bit words, not bytes.
  int getObjectCodeSize(EShLanguage stage) override {
    return static_cast<int>((stage == EShLangVertex ? vertexIL : fragmentIL).size());
  }
  // Lookups by name find nothing, so the code under test gets its symbols from the lists.
  int GetUniformOffset(const char*, EShLanguage) override { return -1; }
  int GetUniformType(const char*, EShLanguage) override { return -1; }
  int GetAttributeOffset(const char*, EShLanguage) override { return -1; }
  int GetAttributeType(const char*, EShLanguage) override { return -1; }
  int GetVaryingOffset(const char*, EShLanguage) override { return -1; }
  int GetVaryingType(const char*, EShLanguage) override { return -1; }
  void GetUniformBufferList(int& count, ShUniformBufferInfo** list) override { Hand(blocks, count, list); }
  int GetUniformStoreSize(EShLanguage) override { return 0; }
  void GetUniformList(int& count, ShUniformInfo** list) override { Hand(uniforms, count, list); }
  void GetAttributeList(int& count, ShAttributeInfo** list) override { Hand(attributes, count, list); }
  void GetVaryingList(int& count, ShVaryingInfo** list) override { Hand(varyings, count, list); }
  void GetVaryingSizeInElements(int& count) override { count = 0; }
  void GetSamplerList(int& count, ShSamplerInfo** list) override { Hand(samplers, count, list); }
  void GetVsOutputList(int& count, ShOutputInfo** list) override { Hand(vsOutputs, count, list); }
  void GetFsOutputList(int& count, ShOutputInfo** list) override { Hand(fsOutputs, count, list); }

  // The handle the driver layer passes around.
  void* handle() { return static_cast<TShHandleBase*>(this); }

  TInfoSink sink;
  std::vector<uint32_t> vertexIL, fragmentIL;
  std::vector<ShUniformInfo> uniforms;
  std::vector<ShAttributeInfo> attributes;
  std::vector<ShVaryingInfo> varyings;
  std::vector<ShSamplerInfo> samplers;
  std::vector<ShOutputInfo> vsOutputs, fsOutputs;
  std::vector<ShUniformBufferInfo> blocks;

 private:
  // Lends the vector's own storage without a copy, so the caller must not free the array. An empty
  // vector gives count 0 and a null list.
  template <class T>
  static void Hand(std::vector<T>& records, int& count, T** list) {
    count = static_cast<int>(records.size());
    *list = records.empty() ? nullptr : records.data();
  }
};

inline ShAttributeInfo Attribute(const char* name, uint32_t type, uint32_t ilRegister,
                                 int32_t location = -1) {
  ShAttributeInfo a;
  a.name = ShDuplicateText(name);
  a.type = type;
  a.ilRegister = ilRegister;
  a.location = location;
  return a;
}

inline ShVaryingInfo Varying(const char* name, uint32_t type, uint32_t ilRegister,
                             int32_t elementCount = 1) {
  ShVaryingInfo v;
  v.name = ShDuplicateText(name);
  v.type = type;
  v.ilRegister = ilRegister;
  v.elementCount = elementCount;
  return v;
}

// The array fields are independent of each other: an array needs baseName, isArray and arraySize
// all passed, as in "a", 1, 4 for an element of a four-element array.
inline ShUniformInfo Uniform(const char* name, uint32_t type, int32_t vsRegister, int32_t fsRegister,
                             const char* baseName = nullptr, uint32_t isArray = 0,
                             int32_t arraySize = 0) {
  ShUniformInfo u;
  u.name = ShDuplicateText(name);
  u.baseName = ShDuplicateText(baseName);
  u.type = type;
  u.vsRegister = vsRegister;
  u.fsRegister = fsRegister;
  u.isArray = isArray;
  u.arraySize = arraySize;
  return u;
}

// What one back-end call saw and what it wrote.
struct BackEndCall {
  bool slotsPointAtTheRecords = false;
  std::vector<uint32_t> tokens;  // the source record's tokens, its size long
  uint32_t ilSize = 0;
  uint32_t freeConstants[9] = {};
  uint32_t freeIntConstants[9] = {};
  uint32_t options[3] = {};
  // Set for vertex calls; in a pixel call this stays false, and linkage and firstInputWords stay
  // zero.
  bool paired = false;
  PsLinkage linkage = {};
  uint32_t firstInputWords[SC_VS_IN_SEMANTICS] = {};
};

// The back end of the tests: records every call and fills the record as the
// script says (per call: result, the word at byte 36, pixel input semantics).
struct RecordingBackEnd {
  struct Script {
    int result = 0;
    uint32_t aluWord = 0;
    // Stored as the record's input count as given, while the entries filled in stop at
    // SC_PS_IN_SEMANTICS.
    uint32_t pixelInputs = 0;
    uint32_t intUsage0 = 0;
  };
  std::vector<Script> script;
  std::vector<BackEndCall> calls;

  static RecordingBackEnd*& current() {
    static RecordingBackEnd* c = nullptr;
    return c;
  }
  // The instance is published before the hook is installed, so Compile finds it from the first
  // call on.
  RecordingBackEnd() {
    current() = this;
    saved_ = g_kvaskBackEndCompile;
    g_kvaskBackEndCompile = &Compile;
  }
  // Undoes the constructor in reverse. current() becomes null rather than an earlier instance, so
  // keep one recorder alive at a time.
  ~RecordingBackEnd() {
    g_kvaskBackEndCompile = saved_;
    current() = nullptr;
  }
  RecordingBackEnd(const RecordingBackEnd&) = delete;
  RecordingBackEnd& operator=(const RecordingBackEnd&) = delete;

  static int Compile(CompilerExternal* handle, _SC_HWSHADER* record, const _SC_SRCSHADER* source) {
    RecordingBackEnd& self = *current();
    const size_t n = self.calls.size();
    // Calls beyond the end of the script use the defaults: result 0 and no pixel inputs.
    const Script s = n < self.script.size() ? self.script[n] : Script{};
    BackEndCall call;
    // The stage is told by the paired pixel inputs: a source without them is handled as a pixel
    // shader, and its record is written as one. A vertex compile must therefore carry them.
    const bool vertex = source->pairedPixelInputs != nullptr;
    const int slot = vertex ? kSlotVertex : kSlotPixel;
    call.slotsPointAtTheRecords = handle->srcShaders[slot] == source && handle->hwShaders[slot] == record;
    call.ilSize = source->ilSize;
    call.tokens.assign(source->ilStream, source->ilStream + source->ilSize);
    std::memcpy(call.freeConstants, source->fConstantsAvailable, sizeof(call.freeConstants));
    std::memcpy(call.freeIntConstants, source->iConstantsAvailable, sizeof(call.freeIntConstants));
    std::memcpy(call.options, source->u32SCOptions, sizeof(call.options));
    if (vertex) {
      call.paired = true;
      std::memcpy(&call.linkage, source->pairedPixelInputs, sizeof(PsLinkage));
      const auto* vs = reinterpret_cast<const _SC_ZENTHOVSHWSHADER*>(record);
      // Captures the first four bytes of each input entry as the caller left them; this double
      // does not write to those entries.
      for (uint32_t i = 0; i < SC_VS_IN_SEMANTICS; ++i)
        std::memcpy(&call.firstInputWords[i], &vs->vsInSemantics[i], 4);
    } else {
      auto* ps = reinterpret_cast<_SC_ZENTHOPSHWSHADER*>(record);
      ps->numPsInSemantics = s.pixelInputs;
      for (uint32_t i = 0; i < s.pixelInputs && i < SC_PS_IN_SEMANTICS; ++i) {
        // With pixelInputs = 3 the record gets usage 6 with indices 0, 1 and 2.
        ps->psInSemantics[i].Usage = 6;
        ps->psInSemantics[i].UsageIdx = static_cast<uint8_t>(i);
      }
    }
    record->uNumAluInstructions = s.aluWord;
    record->iConstantUsage[0] = s.intUsage0;
    // Appended last, because the size of calls was this call's index into the script.
    self.calls.push_back(std::move(call));
    return s.result;
  }

 private:
  KvaskBackEndCompile saved_ = nullptr;
};

}  // namespace linktest
