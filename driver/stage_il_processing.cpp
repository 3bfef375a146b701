#include "driver/stage_il_processing.h"

#include <algorithm>
#include <new>

#include "driver/debug_dumps.h"
#include "driver/kvask_stage_compile.h"
#include "driver/stage_failure.h"
#include "include/sh_link_records.h"
#include "platform/pvx.h"

namespace {

constexpr uint32_t kTableBytes = kUsageTableEntries * sizeof(int32_t);

// Columns of the matrix types (2, 3 or 4), 1 for every other type.
uint32_t MatrixColumns(uint32_t type) {
  switch (type) {
    case 0x8B5A: case 0x8B65: case 0x8B66:  // mat2, mat2x3, mat2x4
      return 2;
    case 0x8B5B: case 0x8B67: case 0x8B68:  // mat3, mat3x2, mat3x4
      return 3;
    case 0x8B5C: case 0x8B69: case 0x8B6A:  // mat4, mat4x2, mat4x3
      return 4;
    default:
      return 1;
  }
}

// Input slots an attribute of `type` takes: 1 for the scalar and vector
// types, its columns for a matrix, 0 for a type that cannot be an attribute.
uint32_t AttributeSlots(uint32_t type) {
  switch (type) {
    case 0x1406: case 0x1404: case 0x1405:  // float, int, uint
    case 0x8B50: case 0x8B51: case 0x8B52:  // vec2-4
    case 0x8B53: case 0x8B54: case 0x8B55:  // ivec2-4
    case 0x8DC6: case 0x8DC7: case 0x8DC8:  // uvec2-4
      return 1;
    default: {
      const uint32_t columns = MatrixColumns(type);
      return columns > 1 ? columns : 0;
    }
  }
}

TLinker* AsLinker(ShHandle handle) {
  return handle != nullptr ? static_cast<TShHandleBase*>(handle)->getAsLinker() : nullptr;
}

// The linker's IL of `stage` copied into `stream`; false without IL.
bool CopyStageIL(TLinker* linker, EShLanguage stage, __GLKYVILStream* stream) {
  if (linker == nullptr) return false;
  const auto* tokens = static_cast<const uint32_t*>(linker->getObjectCode(stage));
  const int size = linker->getObjectCodeSize(stage);
  if (tokens == nullptr || size <= 0) return false;
  for (int i = 0; i < size; ++i) stream->addILToken(tokens[i]);
  return true;
}

cmArray<int>* NewUsageArray() {
  auto* array = static_cast<cmArray<int>*>(os_malloc(sizeof(cmArray<int>)));
  if (array == nullptr) return nullptr;
  array->data = static_cast<int*>(os_malloc(kTableBytes));
  array->count = array->data != nullptr ? kUsageTableEntries : 0;
  return array;
}

void FreeUsageArray(cmArray<int>* array) {
  if (array == nullptr) return;
  os_free(array->data);
  os_free(array);
}

}  // namespace

void GetUniformUsage(sclState*, sclProgram* program, TLinker* linker, ILProgramInfo& info,
                     uint32_t isVertex) {
  int count = 0;
  ShUniformInfo* list = nullptr;
  linker->GetUniformList(count, &list);
  for (int u = 0; list != nullptr && u < count; ++u) {
    const ShUniformInfo& r = list[u];
    const int32_t reg = isVertex != 0 ? r.vsRegister : r.fsRegister;
    const int64_t end = int64_t{reg} + MatrixColumns(r.type);
    if (end != 0 && end > info.uniformEnd) info.uniformEnd = static_cast<int32_t>(end);
    if (r.name == nullptr) continue;
    int which = 0;
    if (os_strcmp(r.name, "gl_DepthRange.near") == 0) which = 1;
    else if (os_strcmp(r.name, "gl_DepthRange.far") == 0) which = 2;
    else if (os_strcmp(r.name, "gl_DepthRange.diff") == 0) which = 3;
    if (which == 0) continue;
    program->depthRangeUsed = 1;
    program->depthRangeRegisters[0] = reg;
    program->depthRangeRegisters[which] = reg;
  }
  // A uniform block element's constants hold what the driver copies in from
  // the block's buffer: no patch and no back-end literal may take them,
  // whether the code reads every one or not.
  int blockCount = 0;
  ShUniformBufferInfo* blocks = nullptr;
  linker->GetUniformBufferList(blockCount, &blocks);
  for (int b = 0; blocks != nullptr && b < blockCount; ++b) {
    const ShUniformBufferInfo& r = blocks[b];
    const int64_t first = isVertex != 0 ? r.vsRegister : r.fsRegister;
    if (first < 0 || r.elementSize <= 0) continue;
    const int64_t end = first + (int64_t{r.elementSize} + 3) / 4;
    for (int64_t reg = first; reg < end && reg < static_cast<int64_t>(sizeof info.freeConstants * 8); ++reg) {
      info.freeConstants[reg / 32] &= ~(1u << (reg % 32));
    }
    if (end > info.uniformEnd) info.uniformEnd = static_cast<int32_t>(std::min<int64_t>(end, INT32_MAX));
  }
}

uint32_t GetVaryingUsage(sclState* state, TLinker* linker, int32_t* table,
                         uint32_t maxVaryingVectors, ILProgramInfo& info) {
  for (uint32_t s = 0; s < kUsageTableEntries; ++s) table[s] = -1;
  int count = 0;
  ShVaryingInfo* list = nullptr;
  linker->GetVaryingList(count, &list);
  int64_t end = 0;
  for (int v = 0; list != nullptr && v < count; ++v) {
    const ShVaryingInfo& r = list[v];
    if (r.name != nullptr && r.ilRegister <= 31)
      table[r.ilRegister] = static_cast<int32_t>(r.ilRegister);
    const int64_t rows = int64_t{r.elementCount > 1 ? r.elementCount : 1} * MatrixColumns(r.type);
    if (int64_t{r.ilRegister} + rows > end) end = int64_t{r.ilRegister} + rows;
  }
  if (state->chipId == 50 && info.windowCoordZWRead != 0) {
    if (end >= int64_t{maxVaryingVectors}) return 0;
    info.positionInterpolator = static_cast<int32_t>(end);
  }
  return 1;
}

uint32_t GetAttributeUsage(TLinker* linker, int32_t* table) {
  bool used[kUsageTableEntries] = {};
  uint32_t result = 1;
  int count = 0;
  ShAttributeInfo* list = nullptr;
  linker->GetAttributeList(count, &list);
  for (int a = 0; list != nullptr && a < count; ++a) {
    const ShAttributeInfo& r = list[a];
    if (r.ilRegister >= kUsageTableEntries) {
      result = 0;
      continue;
    }
    const uint32_t location = r.ilRegister;
    if (table[location] != -1) continue;
    const uint32_t slots = AttributeSlots(r.type);
    bool placed = false;
    for (uint32_t s = location; slots != 0 && s + slots <= kUsageTableEntries; ++s) {
      bool free = true;
      for (uint32_t k = 0; k < slots && free; ++k) free = !used[s + k];
      if (!free) continue;
      for (uint32_t k = 0; k < slots; ++k) {
        table[location + k] = static_cast<int32_t>(s + k);
        used[s + k] = true;
      }
      placed = true;
      break;
    }
    if (!placed) result = 0;
  }
  return result;
}

sclProgram* sclProcessFragmentShaderIL(ShHandle handle, sclState* state,
                                       const sclCompilerParams& params,
                                       CompilerExternal* backEndHandle) {
  sclProgram* program = new (std::nothrow) sclProgram(state->chipId);
  if (program == nullptr) return nullptr;
  program->stage = 1;
  auto* table = static_cast<int32_t*>(os_malloc(kTableBytes));
  __GLKYVILStream stream;
  stream.enabled = 1;
  TLinker* linker = AsLinker(handle);
  if (table == nullptr || !CopyStageIL(linker, EShLangFragment, &stream)) {
    delete[] stream.tokens;
    os_free(table);
    sclState::freeProgram(program);
    return nullptr;
  }
  LogStageIL(params, 1, kGeneratedILBanner, stream.tokens, stream.count);
  if (stream.enabled == 0) {
    delete[] stream.tokens;
    os_free(table);
    sclState::freeProgram(program);
    return nullptr;
  }

  ILProgramInfo info(stream, state->chipId);
  GetUniformUsage(state, program, linker, info, 0);
  const uint32_t varyingsPlaced =
      GetVaryingUsage(state, linker, table, params.maxVaryingVectors, info);
  info.rotation = params.rotation;
  program->processed = 1;
  const uint32_t compiled =
      zr_CompileFragmentShaderIL(state, stream, backEndHandle, program, info, params);

  if (state->chipId == 50 && info.windowCoordUsed != 0) {
    program->windowCoordVarying = 1;
    program->windowCoordSlot = static_cast<uint32_t>(info.positionInterpolator);
  } else {
    program->windowCoordVarying = 0;
    program->windowCoordSlot = 63;
  }
  program->windowCoordRead = info.windowCoordDeclared != 0;
  program->fogWritten = info.fogWritten != 0;
  program->depthWritten = info.depthWritten != 0;
  program->derivativesUsed = info.derivativeConstantUsed != 0;
  program->relativeConstants = info.relativeConstants != 0;
  program->pointCoordRead = info.pointCoordDeclared != 0;

  if (compiled == 0) {
    program->status = 1;
    program->statusDetail = 0;
  }
  if (varyingsPlaced == 0) {
    for (sclProgram* p = program; p != nullptr; p = p->nextVariant) p->status = 10;
    NoteStageFailure(program, StageStatusText(10));
  }
  if (info.unsupportedDeclaration != 0) {
    program->status = 11;
    NoteStageFailure(program, StageStatusText(11));
  }
  delete[] stream.tokens;
  os_free(table);
  return program;
}

sclProgram* sclProcessVertexShaderIL(ShHandle handle, sclState* state,
                                     const sclCompilerParams& params,
                                     CompilerExternal* backEndHandle) {
  sclProgram* program = new (std::nothrow) sclProgram(state->chipId);
  if (program == nullptr) return nullptr;
  program->stage = 0;
  cmArray<int>* attributes = NewUsageArray();
  cmArray<int>* varyings = NewUsageArray();
  __GLKYVILStream stream;
  stream.enabled = 1;
  TLinker* linker = AsLinker(handle);
  auto release = [&]() {
    delete[] stream.tokens;
    FreeUsageArray(attributes);
    FreeUsageArray(varyings);
    sclState::freeProgram(program);
    return nullptr;
  };
  if (varyings == nullptr || attributes == nullptr || varyings->count == 0 ||
      attributes->count == 0 || !CopyStageIL(linker, EShLangVertex, &stream))
    return release();
  LogStageIL(params, 0, kGeneratedILBanner, stream.tokens, stream.count);
  if (stream.enabled == 0) return release();

  ILProgramInfo info(stream, state->chipId);
  if (state->chipId == 50 && params.positionToVarying != 0) info.windowCoordZWRead = 1;
  GetUniformUsage(state, program, linker, info, 1);
  for (uint32_t s = 0; s < kUsageTableEntries; ++s) attributes->data[s] = -1;
  const uint32_t attributesPlaced = GetAttributeUsage(linker, attributes->data);
  const uint32_t varyingsPlaced =
      GetVaryingUsage(state, linker, varyings->data, params.maxVaryingVectors, info);
  if (state->chipId == 50 && info.positionInterpolator >= 0 &&
      static_cast<uint32_t>(info.positionInterpolator) < kUsageTableEntries)
    varyings->data[info.positionInterpolator] = info.positionInterpolator;
  if (attributesPlaced == 0 || varyingsPlaced == 0) return release();

  program->relativeConstants = info.relativeConstants != 0;
  info.rotation = params.rotation;
  const uint32_t compiled = zr_CompileVertexShaderIL(state, stream, backEndHandle, handle, program,
                                                     info, params, attributes, varyings);
  if (compiled == 0) program->status = 1;
  // A successful compile hands both arrays to the program.
  if (program->attributeUsage != attributes) FreeUsageArray(attributes);
  if (program->varyingUsage != varyings) FreeUsageArray(varyings);
  delete[] stream.tokens;
  return program;
}
