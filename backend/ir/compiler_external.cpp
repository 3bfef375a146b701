/*
 * Wraps one Compiler behind the client interface. The constructor builds the Compiler in memory
 * from the client's allocator and picks its target. Each compile entry first stores the source and
 * hardware records in the handle's slots, then runs the Compiler with the handle itself as an
 * argument and translates the result code. The constant reports write into tables of a hardware
 * record, while the draw-time queries read from the stored source records, so those queries need a
 * compile entry to have run first. ReleaseSpace gives the Compiler back, after which the compile
 * entries return 2.
 */
#include "backend/ir/compiler_external.h"

#include <csetjmp>
#include <cstring>
#include <new>

#include "backend/ir/compiler.h"
#include "backend/target/hw_limits.h"
#include "backend/target/zentho.h"

// Indexed by the internal code, so the order of the entries matters. Internal 3 becomes 20 and 13
// becomes 4, while 4 and 10 both become 5, the value also used for codes outside the table.
const uint32_t sc_result_codes[22] = {0,  1,  2, 20, 5,  6,  7,  8,  9,  10, 5,
                                      11, 12, 4, 13, 14, 15, 16, 17, 18, 19, 21};

namespace {

// Zero means that the client sets no limit of its own; it and anything above SC_MAX_CODE_SIZE give
// the maximum.
uint32_t CodeSizeLimit(uint32_t limit) {
  return limit == 0 || limit > SC_MAX_CODE_SIZE ? SC_MAX_CODE_SIZE : limit;
}

// Copies the bit pattern instead of converting the number, so 1.0f gives 0x3F800000 and not 1.
uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// Finds the entry of reg in a detected-constant table, or appends one; null
// when the table is missing or full.
_SC_DEF_CONSTANT* FindOrAppendDef(_SC_DEF_CONSTANT* table, uint32_t capacity, uint32_t& count,
                                  int reg) {
  if (table == nullptr) return nullptr;
  // The search is held to the capacity even if count is larger. A register already present is
  // still found when the table is full; only appending needs a free entry.
  uint32_t n = count < capacity ? count : capacity;
  for (uint32_t i = 0; i < n; ++i) {
    if (table[i].reg == static_cast<uint32_t>(reg)) return &table[i];
  }
  if (count >= capacity) return nullptr;
  _SC_DEF_CONSTANT* e = &table[count++];
  // Clearing the entry makes components that are never reported read as 0.
  std::memset(e, 0, sizeof *e);
  e->reg = static_cast<uint32_t>(reg);
  return e;
}

// Appends an internal-constant entry; null when the table is missing or full.
_SC_INTERNAL_CONSTANT* AppendIntrl(_SC_INTERNAL_CONSTANT* table, uint32_t capacity,
                                   uint32_t& count) {
  if (table == nullptr || count >= capacity) return nullptr;
  _SC_INTERNAL_CONSTANT* e = &table[count++];
  std::memset(e, 0, sizeof *e);
  return e;
}

}  // namespace

void SetMapBit(uint32_t* map, int n) {
  if (n < 0 || n >= 288) return;
  // Each word covers 32 constants: n = 40 sets bit 8 of word 1, and 287, the last one accepted,
  // sets bit 31 of word 8.
  map[n / 32] |= 1u << (n % 32);
}

CompilerExternal::CompilerExternal(const _SC_SC2CLIENT_INTERFACE* client)
    : freeCallback(client->free),
      clientContext(client->context),
      clientWord0(client->clientWord0),
      clientWord1(client->clientWord1),
      allocateShaderMemory(client->allocateShaderMemory) {
  void* storage = client->allocate(client->context, sizeof(Compiler));
  // The compiler pointer stays null here, which CompilerConstructionSucceeded and the compile
  // entries test for.
  if (storage == nullptr) return;
  compiler = new (storage) Compiler(client->context, client->allocate, client->free, nullptr,
                                    nullptr, client->print, client->openFile, client->closeFile,
                                    client->writeFile, client->readFile, client->queryRegistry);
  if (compiler->resultCode != 0) return;
  Compiler* c = compiler;
  // A longjmp through this buffer during target selection lands here and ends construction early,
  // with the Compiler still owned by the handle. The jump point is valid only until the
  // constructor returns.
  if (setjmp(*c->jumpBuffer) != 0) return;
  targetKind = client->targetKind;
  if (targetKind == SC_TARGET_ZENTHO) {
    c->SetTarget(kTargetZentho);
    HwChip* chip = c->targetChip;
    // Written after SetTarget so that the limits land in the selected target's chip.
    chip->pixelTarget->codeSizeLimit = static_cast<int32_t>(CodeSizeLimit(client->psCodeSizeLimit));
    chip->vertexTarget->codeSizeLimit =
        static_cast<int32_t>(CodeSizeLimit(client->vsCodeSizeLimit));
  } else {
    c->ReleaseSpace(true);  // the provisional target
    c->resultCode = kResultUnsupportedTarget;
  }
}

uint32_t CompilerExternal::ConvertErrorCode(int code) {
  if (code < 0 || code > 21) return 5;
  return sc_result_codes[code];
}

// An unsupported target still counts as constructed: the Compiler exists and carries its result
// code. Only a missing Compiler or an out-of-memory result gives false.
bool CompilerExternal::CompilerConstructionSucceeded() const {
  return compiler != nullptr && compiler->resultCode != kResultOutOfMemory;
}

void CompilerExternal::ReleaseSpace(bool withTarget) {
  if (compiler == nullptr) return;
  // The Compiler must release its own space before its storage goes back to the client. Clearing
  // the pointer afterwards turns a second call into a no-op.
  compiler->ReleaseSpace(withTarget);
  freeCallback(clientContext, compiler);
  compiler = nullptr;
}

void CompilerExternal::SetCaps(const _SC_CLIENT2SC_CAPS* record) {
  if (record == nullptr) return;
  std::memcpy(caps, record->words, sizeof record->words);
}

uint32_t CompilerExternal::CompileShader(const _SC_SRCSHADER* src, _SC_HWSHADER* hw) {
  // One record serves all stages, so filling every slot lets vertex and pixel lookups reach the
  // same one.
  for (auto& slot : srcShaders) slot = src;
  for (auto& slot : hwShaders) slot = hw;
  if (compiler == nullptr) return 2;
  int code =
      Compiler::CompileShader(compiler, hw, src->ilStream, src->ilSize, src->u32SCOptions, this);
  return ConvertErrorCode(code);
}

uint32_t CompilerExternal::CompileVSPair(const _SC_SRCSHADER* src, uint32_t mode, _SC_HWSHADER* hw0,
                                         _SC_HWSHADER* hw1) {
  for (auto& slot : srcShaders) slot = src;
  hwShaders[kSlotPixel] = hw0;
  hwShaders[kSlotGeometry] = hw0;
  hwShaders[kSlotOther] = hw0;
  if (compiler == nullptr) return 2;
  // These returns are already interface codes and bypass ConvertErrorCode. A handle made for
  // SC_TARGET_ZENTHO ends here with 4.
  if (targetKind != 15 && targetKind != 16) return 4;
  _SC_HWSHADER* pair[2] = {hw0, hw1};
  // Modes above 2 are treated as mode 0.
  int code = Compiler::CompileVSPair(compiler, pair, src->ilStream, src->ilSize, src->u32SCOptions,
                                     mode > 2 ? 0 : static_cast<int>(mode), this);
  return ConvertErrorCode(code);
}

uint32_t CompilerExternal::MergeShaderPair(const _SC_SRCSHADER* src0, const _SC_SRCSHADER* src1,
                                           _SC_HWSHADER* hw) {
  // The first source fills both the pixel and the vertex slot, so draw-time constant queries of a
  // merge read src0 for either stage; src1 is reachable only through the geometry slot.
  srcShaders[kSlotPixel] = src0;
  srcShaders[kSlotVertex] = src0;
  srcShaders[kSlotGeometry] = src1;
  hwShaders[kSlotVertex] = hw;
  if (compiler == nullptr) return 2;
  mergeList = 1;
  int code = Compiler::MergeShaderPair(compiler, hw, src0->ilStream, src0->ilSize, src1->ilStream,
                                       src1->ilSize, src0->u32SCOptions, this);
  // Reset for failing results as well, before the code is converted.
  mergeList = 0;
  return ConvertErrorCode(code);
}

// A literal appends a new entry per component, without merging duplicates. Other values share one
// entry per register: 1.0 for component 0 and 2.0 for component 3 of register 5 end up in value[0]
// and value[3] of the same entry.
int CompilerExternal::ExtFloatConstComponentToDriver(int reg, float value, int component,
                                                     _SC_HWSHADER* hw, bool literal) {
  if (literal) {
    _SC_INTERNAL_CONSTANT* e =
        AppendIntrl(hw->IntrlFConstants, hw->maxIntrlFConstants, hw->numIntrlFConstants);
    if (e == nullptr) return 0;
    e->reg = static_cast<uint32_t>(reg);
    e->component = static_cast<uint32_t>(component);
    e->word8 = 0;
    e->type = 1;
    e->value = FloatBits(value);
    return 1;
  }
  _SC_DEF_CONSTANT* e =
      FindOrAppendDef(hw->DefFConstants, hw->maxDefFConstants, hw->numDefFConstants, reg);
  if (e == nullptr || component < 0 || component > 3) return 0;
  e->zero = 0;
  e->value[component] = FloatBits(value);
  return 1;
}

int CompilerExternal::ExtIntConstComponentToDriver(int reg, int value, int component,
                                                   _SC_HWSHADER* hw, bool literal) {
  if (literal) {
    _SC_INTERNAL_CONSTANT* e =
        AppendIntrl(hw->IntrlIConstants, hw->maxIntrlIConstants, hw->numIntrlIConstants);
    if (e == nullptr) return 0;
    e->reg = static_cast<uint32_t>(reg);
    e->component = static_cast<uint32_t>(component);
    e->type = 0;
    e->value = static_cast<uint32_t>(value);
    return 1;
  }
  _SC_DEF_CONSTANT* e =
      FindOrAppendDef(hw->DefIConstants, hw->maxDefIConstants, hw->numDefIConstants, reg);
  if (e == nullptr) return 0;
  e->reg = static_cast<uint32_t>(reg);
  // Integer entries take components 0 to 2 only, whereas float entries also take 3.
  if (component < 0 || component > 2) return 0;
  e->value[component] = static_cast<uint32_t>(value);
  return 1;
}

int CompilerExternal::ExtBoolConstComponentToDriver(int reg, bool value, int component,
                                                    _SC_HWSHADER* hw, bool literal) {
  if (literal) {
    _SC_INTERNAL_CONSTANT* e =
        AppendIntrl(hw->IntrlBConstants, hw->maxIntrlBConstants, hw->numIntrlBConstants);
    if (e == nullptr) return 0;
    e->reg = static_cast<uint32_t>(reg);
    e->component = static_cast<uint32_t>(component);
    e->type = 2;
    e->value = value ? 1u : 0u;
    return 1;
  }
  _SC_DEF_CONSTANT* e =
      FindOrAppendDef(hw->DefBConstants, hw->maxDefBConstants, hw->numDefBConstants, reg);
  if (e == nullptr) return 0;
  // A boolean register holds a single value, so component plays no part here.
  e->value[0] = value ? 1u : 0u;
  return 1;
}

int CompilerExternal::ExtRenderstateConstComponentToDriver(int reg, uint32_t type, int index,
                                                           int component, _SC_HWSHADER* hw) {
  // Shares the float internal table with float literals, so both use up the same capacity. The
  // entry records which state to read, through type and index, and its value stays 0.
  _SC_INTERNAL_CONSTANT* e =
      AppendIntrl(hw->IntrlFConstants, hw->maxIntrlFConstants, hw->numIntrlFConstants);
  if (e == nullptr) return 0;
  e->reg = static_cast<uint32_t>(reg);
  e->component = static_cast<uint32_t>(component);
  e->type = type;
  e->desc[1] = static_cast<uint32_t>(index);
  return 1;
}

int CompilerExternal::ExtNamedIntToDriverWords(int reg, const int32_t w[9], int component,
                                               _SC_HWSHADER* hw) {
  _SC_INTERNAL_CONSTANT* e =
      AppendIntrl(hw->IntrlIConstants, hw->maxIntrlIConstants, hw->numIntrlIConstants);
  if (e == nullptr) return 0;
  e->reg = static_cast<uint32_t>(reg);
  e->component = static_cast<uint32_t>(component);
  uint32_t type;
  // In these words -1 means "none". The presence of w[1] picks the group 36 to 40, otherwise 32 to
  // 35; then w[6] and w[2], or w[5] and w[4], pick the member. For example w[1] = -1, w[5] = 3 and
  // w[4] = 255 give 34.
  if (w[1] != -1) {
    type = w[6] == -1 ? (w[2] != 0 ? 36u : 37u) : (w[2] != 0 ? 39u : 40u);
  } else {
    type = w[5] == -1 ? (w[4] == 255 ? 32u : 33u) : (w[4] == 255 ? 34u : 35u);
  }
  e->type = type;
  e->desc[0] = static_cast<uint32_t>(w[3]);
  e->desc[1] = static_cast<uint32_t>(w[0]);
  e->desc[2] = static_cast<uint32_t>(w[1]);
  auto zeroIfNone = [](int32_t v) { return v == -1 ? 0u : static_cast<uint32_t>(v); };
  e->namedDesc[0] = zeroIfNone(w[8]);
  e->namedDesc[1] = zeroIfNone(w[5]);
  e->namedDesc[2] = zeroIfNone(w[6]);
  // w[0] is marked in the float constant map only when w[1] is absent; w[5] is marked whenever it
  // is present.
  if (w[1] == -1) SetMapBit(hw->fConstantOptimize, w[0]);
  if (w[5] != -1) SetMapBit(hw->fConstantOptimize, w[5]);
  return 1;
}

void CompilerExternal::ExtReportPOWofConst(bool vertex, int n) {
  _SC_HWSHADER* hw = hwShaders[vertex ? kSlotVertex : kSlotPixel];
  if (hw == nullptr) return;
  // Counts reports, not distinct constants: a repeated n raises the counter again while its map
  // bit stays as it was.
  ++hw->NumConstOpportunities;
  SetMapBit(hw->fConstantOptimize, n);
}

uint32_t CompilerExternal::NumDrawTimeFloatConstants(bool vertex) const {
  const _SC_SRCSHADER* s = SourceOf(vertex);
  return vertex ? s->u32NumFloatVSConst : s->u32NumFloatPSConst;
}

uint32_t CompilerExternal::NumDrawTimeIntConstants(bool vertex) const {
  const _SC_SRCSHADER* s = SourceOf(vertex);
  return vertex ? s->u32NumIntVSConst : s->u32NumIntPSConst;
}

uint32_t CompilerExternal::NumDrawTimeBoolConstants(bool vertex) const {
  const _SC_SRCSHADER* s = SourceOf(vertex);
  return vertex ? s->u32NumBoolVSConst : s->u32NumBoolPSConst;
}

bool CompilerExternal::GetDrawTimeFloatConstant(bool vertex, int, uint32_t i, float out[4],
                                                int* second, int* first) const {
  // The constant tables are ordered vertex 0, pixel 1, the reverse of the record slots. A missing
  // table gives false whatever the count says.
  const _SC_FLOAT_CONSTANT* table = SourceOf(vertex)->floatConstants[vertex ? 0 : 1];
  if (table == nullptr || i >= NumDrawTimeFloatConstants(vertex)) return false;
  for (int c = 0; c < 4; ++c) out[c] = table[i].value[c];
  *second = table[i].secondTag;
  *first = table[i].firstTag;
  return true;
}

bool CompilerExternal::GetDrawTimeIntConstant(bool vertex, int, uint32_t i, uint32_t out[4]) const {
  const _SC_INT_CONSTANT* table = SourceOf(vertex)->intConstants[vertex ? 0 : 1];
  if (table == nullptr || i >= NumDrawTimeIntConstants(vertex)) return false;
  out[0] = table[i].count;
  out[1] = table[i].loopStart;
  out[2] = table[i].loopStep;
  out[3] = table[i].fourth;
  return true;
}

bool CompilerExternal::GetDrawTimeBoolConstant(bool vertex, int, uint32_t i, uint32_t* out) const {
  const uint32_t* table = SourceOf(vertex)->boolConstants[vertex ? 0 : 1];
  if (table == nullptr || i >= NumDrawTimeBoolConstants(vertex)) return false;
  *out = table[i];
  return true;
}
