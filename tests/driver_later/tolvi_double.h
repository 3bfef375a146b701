// A later-generation back end for the tests: records every call of the
// later generation's stage compiles and fills the hardware records as a back
// end for that generation would (code holder and code, inputs, outputs,
// statistics and hardware words).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "backend/ir/compiler_external.h"
#include "driver/tolvi_generation.h"
#include "platform/pvx.h"

namespace tolvitest {

struct Call {
  bool slotsPointAtTheRecords = false;
  bool vertex = false;
  bool pair = false;
  int pairMode = -1;
  std::vector<uint32_t> tokens;
  uint32_t options[3] = {};
  uint32_t freeConstants[9] = {};
  uint32_t binningPass = 0;
  uint32_t inputCapacity = 0, outputCapacity = 0;
  uint32_t maxUniformVectors = 0, constantCount = 0, laterGenWord = 0;
  std::vector<_SC_TOLVI_INPUT> recordInputs;    // the record's inputs as handed over
  std::vector<_SC_TOLVI_INPUT> fragmentInputs;  // the source record's
  std::vector<_SC_TOLVI_SO_ELEMENT> elements;
  std::vector<uint32_t> strides;
  _SC_HWSHADER* records[2] = {};
};

struct TolviBackEnd {
  int result = 0;
  uint32_t codeBytes = 64;
  uint32_t pixelInputs = 0;  // usage 6 inputs a fragment compile reports
  // With `placeInputs` the vertex compile places every input it was handed
  // (keeping the usage and index the driver pre-filled): the main record's at
  // hardware registers 0x20 + j reading xyzw with in_mode 1, a binning
  // record's at 0x30 + j reading xy with in_mode 0.
  bool placeInputs = false;
  // "fConstantUsage" of the vertex records and of the pixel record.
  uint32_t vertexConstantUsage[9] = {};
  uint32_t pixelConstantUsage[9] = {};
  std::vector<Call> calls;

  static TolviBackEnd*& current() {
    static TolviBackEnd* c = nullptr;
    return c;
  }
  TolviBackEnd() {
    current() = this;
    saved_ = g_tolviBackEndCompile;
    g_tolviBackEndCompile = &Compile;
  }
  ~TolviBackEnd() {
    g_tolviBackEndCompile = saved_;
    current() = nullptr;
  }
  TolviBackEnd(const TolviBackEnd&) = delete;
  TolviBackEnd& operator=(const TolviBackEnd&) = delete;

  static void FillCode(_SC_HWSHADER* record, _SC_TOLVI_CODE_HOLDER* holder, uint32_t bytes,
                       uint8_t seed) {
    auto* code = static_cast<uint8_t*>(os_malloc(bytes));
    for (uint32_t i = 0; i < bytes; ++i) code[i] = static_cast<uint8_t>(seed + i);
    holder->code = code;
    std::memcpy(reinterpret_cast<uint8_t*>(record) + offsetof(_SC_HWSHADER, CodeLenInByte), &bytes,
                sizeof(bytes));
  }

  static void SetConstantUsage(_SC_HWSHADER* record, const uint32_t* usage) {
    std::memcpy(reinterpret_cast<uint8_t*>(record) + offsetof(_SC_HWSHADER, fConstantUsage), usage,
                9 * sizeof(uint32_t));
  }

  static void PlaceInputs(_SC_TOLVI_VSHWSHADER* r, bool binning) {
    for (uint32_t j = 0; j < r->num_inputs && j < SC_TOLVI_VS_INPUTS; ++j) {
      _SC_TOLVI_INPUT& in = r->inputs[j];
      in.reg = (binning ? 0x30u : 0x20u) + j;
      const uint32_t xy[4] = {0, 1, 8, 8}, xyzw[4] = {0, 1, 2, 3};
      std::memcpy(in.selector, binning ? xy : xyzw, sizeof(in.selector));
      in.in_mode = binning ? 0 : 1;
    }
  }

  static int Compile(CompilerExternal* handle, _SC_HWSHADER* records[2], const _SC_SRCSHADER* base,
                     int pairMode) {
    TolviBackEnd& self = *current();
    const auto* source = reinterpret_cast<const _SC_TOLVI_SRCSHADER*>(base);
    Call call;
    call.vertex = source->input_capacity == SC_TOLVI_VS_INPUTS;
    const int slot = call.vertex ? kSlotVertex : kSlotPixel;
    call.slotsPointAtTheRecords = handle->srcShaders[slot] == base && handle->hwShaders[slot] == records[0];
    call.pair = records[1] != nullptr;
    call.pairMode = call.pair ? pairMode : -1;
    call.tokens.assign(base->ilStream, base->ilStream + base->ilSize);
    std::memcpy(call.options, base->u32SCOptions, sizeof(call.options));
    std::memcpy(call.freeConstants, base->fConstantsAvailable, sizeof(call.freeConstants));
    call.binningPass = source->binning_pass;
    call.inputCapacity = source->input_capacity;
    call.outputCapacity = source->output_capacity;
    call.maxUniformVectors = source->max_uniform_vectors;
    call.constantCount = source->constant_count;
    call.laterGenWord = source->later_gen_word;
    if (source->fragment_inputs != nullptr)
      call.fragmentInputs.assign(source->fragment_inputs,
                                 source->fragment_inputs + source->num_fragment_inputs);
    const _SC_TOLVI_STREAMOUT& so = source->stream_out;
    if (so.elements != nullptr) call.elements.assign(so.elements, so.elements + so.num_elements);
    if (so.strides != nullptr) call.strides.assign(so.strides, so.strides + so.num_buffers);
    call.records[0] = records[0];
    call.records[1] = records[1];
    if (call.vertex) {
      for (int k = 0; k < (call.pair ? 2 : 1); ++k) {
        auto* r = reinterpret_cast<_SC_TOLVI_VSHWSHADER*>(records[k]);
        if (k == 0) call.recordInputs.assign(r->inputs, r->inputs + r->num_inputs);
        if (self.placeInputs) PlaceInputs(r, k == 1 || source->binning_pass != 0);
        SetConstantUsage(records[k], self.vertexConstantUsage);
        FillCode(records[k], r->code_holder, self.codeBytes, static_cast<uint8_t>(0x10 * (k + 1)));
        r->outputs[0] = {0, 0, {0, 1, 2, 3}, 0, 0};                   // position
        r->outputs[1] = {6 | 1u << 8, 1, {0, 1, 2, 3}, 0, 0};         // generic 1
        r->num_outputs = 2;
        r->hw_word0 = 0x100u + static_cast<uint32_t>(k);
        r->stats.words[0] = 7;
      }
    } else {
      auto* r = reinterpret_cast<_SC_TOLVI_PSHWSHADER*>(records[0]);
      FillCode(records[0], r->code_holder, self.codeBytes, 0x40);
      SetConstantUsage(records[0], self.pixelConstantUsage);
      r->num_inputs = self.pixelInputs;
      for (uint32_t i = 0; i < self.pixelInputs && i < SC_TOLVI_PS_INPUTS; ++i)
        r->inputs[i] = {6 | (i + 1) << 8, i, {0, 1, 2, 3}, 0};
      r->hw_word0 = 0x200;
    }
    self.calls.push_back(std::move(call));
    return self.result;
  }

 private:
  TolviBackEndCompile saved_ = nullptr;
};

}  // namespace tolvitest
