// The later generation's stage compiles: each stage's IL through its patcher
// into a source record and a later-generation hardware record, the back-end
// options from `laterGenFlags`, the back-end call, the logs, the used
// constants and the results in the compiled programs. The vertex compile
// chains a first-pass binning program behind the main one, describes
// transform feedback to the back end and can compile both as a pair.
//
// This library's back end has no later-generation target, so through the real
// call every compile here fails at the back end; everything after that call
// runs only with a back end (or a test double) that fills the records.
#include <cstdio>
#include <cstring>
#include <new>

#include "backend/ir/compiler.h"
#include "backend/ir/compiler_external.h"
#include "driver/debug_dumps.h"
#include "driver/fs_il_patcher.h"
#include "driver/kvask_stage_compile.h"
#include "driver/stage_failure.h"
#include "driver/tolvi_generation.h"
#include "driver/used_constants.h"
#include "driver/vs_il_patcher.h"
#include "frontend/shader_handles.h"
#include "platform/debug_files.h"
#include "platform/pvx.h"

namespace {

// Runs a chain of programs per stage, each pass patching the IL, filling a source record on the
// stack, allocating a hardware record and calling the back end through `g_tolviBackEndCompile`. A
// finished pass reads the used constants, drops the record's constant tables and hands the record
// to its program. The fragment compile leaves its inputs in `sclState`, where a later vertex
// compile picks them up, so the order of the stages matters. Until a record or token array is
// handed over, the pass owns it, and each early return has to release what is still held.
constexpr char kInternalError[] = "Internal error.";
// Entry count of both constant tables; `ProvideTables` stores it in the `max` fields beside the
// pointers, so allocation and stated capacity must change together.
constexpr uint32_t kTableCapacity = 256;
constexpr uint32_t kPairPrefixLimit = 236;  // a longer prefix is not used in the dump name
constexpr uint32_t kRotationPositionBit = 1u << 6;
constexpr uint32_t kRotationFragmentBit = 1u << 2;
constexpr uint32_t kHalfNormalizeBit = 8;  // in the fifth built-in precision word

// laterGenFlags bit -> back-end option number.
struct OptionBit {
  uint32_t flagBit;
  uint32_t option;
};
// Flag bits 6 to 9 have no row and so set nothing. The options fall into words 0 to 2: option 17
// is bit 17 of word 0, option 58 is bit 26 of word 1, option 83 is bit 19 of word 2.
constexpr OptionBit kOptionBits[] = {
    {0, 58},   // vertex bypass disable
    {1, 71},   // force texcoord highp
    {2, 68},   // safe nop
    {3, 82},   // static UBO cache
    {4, 83},   // enable UBO cache
    {5, 17},   // if-conversion guarantee
    {10, 59},  // enable object VM
    {11, 60},  // enable ISS
    {12, 61},  // enable latency checker
    {13, 62},  // enable metadata checker
    {14, 63},  // dump object file
    {15, 64},  // dump BC file
    {16, 65},  // disable LLVM optimisation
    {17, 66},  // debug BC convert
    {18, 67},  // internal constant registers fixed
    {19, 69},  // quiet on pass
    {20, 70},  // scheduler disable
    {21, 74},  // disable MIR
};

// ORs the bit in, so options set earlier survive. Option 84 gives word 84 / 32 = 2 and bit 84 % 32
// = 20; the array must have that word.
void SetOption(uint32_t* words, uint32_t option) { words[option / 32] |= 1u << (option % 32); }

// Replaces whatever the log held with the generic text. Paths that assign `status` directly, such
// as the unsupported-destination exit with status 7, leave the log as it was.
void Fail(sclProgram* program, uint32_t status) {
  program->status = status;
  program->infoLog.assign(kInternalError);
}

const char* VertexVariantName(uint32_t kind) {
  switch (kind) {
    case SH_VARIANT_VERTEX_BIN_FIRST_PASS: return "VERTEX_BIN_FIRST_PASS";
    case SH_VARIANT_VERTEX_BIN_SECOND_PASS: return "VERTEX_BIN_SECOND_PASS";
    case SH_VARIANT_VERTEX: return "VERTEX";
    default: return "UNKNOWN_VERTEX";
  }
}

const char* FragmentVariantName(uint32_t kind) {
  switch (kind) {
    case SH_VARIANT_FRAGMENT: return "FRAGMENT";
    case SH_VARIANT_FRAGMENT_ROTATION: return "FRAGMENT ROTATION";
    default: return "UNEXPECTED SHADER TYPE";
  }
}

void LogPatchedIL(const sclCompilerParams& params, uint32_t stage, const char* name,
                  const __GLKYVILStream& il) {
  if (!params.logToFiles) return;
  char banner[128];
  std::snprintf(banner, sizeof(banner), "                               --- %s SHADER Patched IL ---\n\n",
                name);
  LogStageIL(params, stage, banner, il.tokens, il.count);
}

// The head of a later-generation record, through which the shared fields are
// read and written; only bytes below the code area are touched.
_SC_HWSHADER* Head(void* record) { return reinterpret_cast<_SC_HWSHADER*>(record); }

// Both allocations are tried even if the first fails, and a false result leaves the one that
// succeeded in the record. The caller must then release the record, as `NewVertexRecord` and
// `NewPixelRecord` do.
bool ProvideTables(_SC_HWSHADER* h) {
  h->maxIntrlFConstants = kTableCapacity;
  h->maxDefFConstants = kTableCapacity;
  h->IntrlFConstants =
      static_cast<_SC_INTERNAL_CONSTANT*>(os_calloc(kTableCapacity, sizeof(_SC_INTERNAL_CONSTANT)));
  h->DefFConstants = static_cast<_SC_DEF_CONSTANT*>(os_calloc(kTableCapacity, sizeof(_SC_DEF_CONSTANT)));
  return h->IntrlFConstants != nullptr && h->DefFConstants != nullptr;
}

// Clears pointers, capacities and counts along with the memory, because on success the record
// lives on in its program and must not lead a later reader to freed tables.
void ReleaseTables(_SC_HWSHADER* h) {
  os_free(h->IntrlFConstants);
  os_free(h->DefFConstants);
  h->IntrlFConstants = nullptr;
  h->DefFConstants = nullptr;
  h->maxIntrlFConstants = h->maxDefFConstants = 0;
  h->numIntrlFConstants = h->numDefFConstants = 0;
}

// The tables go first, since their pointers are in the record's head and are lost once the record
// is released. `kind` picks the layout for that release, so it must match the way the record was
// created.
void ReleaseRecord(_SC_HWSHADER* record, uint32_t kind) {
  if (record == nullptr) return;
  ReleaseTables(record);
  TolviFreeHardwareShader(record, kind);
}

// Zeroed, so `code` is null until the back end or `CopyVertexRecord` fills it; `DisassembleRecord`
// takes that null as a record without code.
_SC_TOLVI_CODE_HOLDER* NewHolder() {
  return static_cast<_SC_TOLVI_CODE_HOLDER*>(os_calloc(1, sizeof(_SC_TOLVI_CODE_HOLDER)));
}

// A zeroed vertex record with its tables and arrays (no code holder), or null.
_SC_TOLVI_VSHWSHADER* NewVertexRecord() {
  // Records and their arrays come from `new`, while the constant tables and code holder come from
  // `os_calloc`; each has to be released by its own counterpart. The braces zero every field, so
  // the code holder is null until the compile attaches one.
  auto* r = new (std::nothrow) _SC_TOLVI_VSHWSHADER{};
  if (r == nullptr) return nullptr;
  r->inputs = new (std::nothrow) _SC_TOLVI_INPUT[SC_TOLVI_VS_INPUTS]{};
  r->outputs = new (std::nothrow) _SC_TOLVI_VS_OUTPUT[SC_TOLVI_VS_OUTPUTS]{};
  // `ProvideTables` stands first so that the short-circuit cannot skip it: both table pointers are
  // set by the time a failed array sends the record to `ReleaseRecord`.
  if (!ProvideTables(Head(r)) || r->inputs == nullptr || r->outputs == nullptr) {
    ReleaseRecord(Head(r), SH_VARIANT_VERTEX);
    return nullptr;
  }
  return r;
}

_SC_TOLVI_PSHWSHADER* NewPixelRecord() {
  auto* r = new (std::nothrow) _SC_TOLVI_PSHWSHADER{};
  if (r == nullptr) return nullptr;
  r->inputs = new (std::nothrow) _SC_TOLVI_INPUT[SC_TOLVI_PS_INPUTS]{};
  r->outputs = new (std::nothrow) _SC_TOLVI_PS_OUTPUT[SC_TOLVI_PS_OUTPUTS]{};
  // The same order as for the vertex record, but with a fragment kind, so that the release uses
  // the pixel layout.
  if (!ProvideTables(Head(r)) || r->inputs == nullptr || r->outputs == nullptr) {
    ReleaseRecord(Head(r), SH_VARIANT_FRAGMENT);
    return nullptr;
  }
  return r;
}

// Copies the kind-4 record into `to` (arrays and code copied, `to` keeping its
// own constant tables); false when a copy cannot be allocated.
bool CopyVertexRecord(const _SC_TOLVI_VSHWSHADER& from, _SC_TOLVI_VSHWSHADER* to, bool withOutputs,
                      bool withCode) {
  // The pointers `to` already owns are saved here, because the whole-struct copy below overwrites
  // them. Without this its arrays would leak, and both records would own, and later free, the
  // arrays of `from`.
  _SC_HWSHADER* h = Head(to);
  _SC_INTERNAL_CONSTANT* intrl = h->IntrlFConstants;
  _SC_DEF_CONSTANT* def = h->DefFConstants;
  _SC_TOLVI_INPUT* inputs = to->inputs;
  _SC_TOLVI_VS_OUTPUT* outputs = to->outputs;
  _SC_TOLVI_CODE_HOLDER* holder = to->code_holder;
  std::memcpy(to, &from, sizeof(*to));
  h->IntrlFConstants = intrl;
  h->DefFConstants = def;
  h->maxIntrlFConstants = h->maxDefFConstants = kTableCapacity;
  // The table entries are not copied, so the counts that came along with the struct copy must
  // return to zero to match the empty tables.
  h->numIntrlFConstants = h->numDefFConstants = 0;
  to->inputs = inputs;
  to->outputs = outputs;
  to->code_holder = holder;
  if (from.inputs != nullptr) std::memcpy(inputs, from.inputs, sizeof(_SC_TOLVI_INPUT) * SC_TOLVI_VS_INPUTS);
  // Only the count is cleared; the output array stays allocated at full size for the back end to
  // fill.
  if (!withOutputs) {
    to->num_outputs = 0;
  } else if (from.outputs != nullptr) {
    std::memcpy(outputs, from.outputs, sizeof(_SC_TOLVI_VS_OUTPUT) * SC_TOLVI_VS_OUTPUTS);
  }
  if (!withCode) return true;
  const uint32_t length = TolviCodeLength(Head(const_cast<_SC_TOLVI_VSHWSHADER*>(&from)));
  const void* code = from.code_holder != nullptr ? from.code_holder->code : nullptr;
  // A source without code still counts as a successful copy and leaves the holder's `code` as it
  // was. When there is code, `to` must already have a holder.
  if (length == 0 || code == nullptr) return true;
  // The code gets its own block because each record is released on its own; a shared pointer would
  // be freed twice.
  holder->code = os_malloc(length);
  if (holder->code == nullptr) return false;
  std::memcpy(holder->code, code, length);
  return true;
}

// Integer, unsigned and boolean-vector values stream out as class 2.
uint32_t ValueClass(uint32_t type) {
  // The cases are OpenGL type enums. Everything not listed gives 0, including the float types, the
  // matrices and scalar bool (0x8B56).
  switch (type) {
    case 0x1404: case 0x1405:                 // int, unsigned int
    case 0x8B53: case 0x8B54: case 0x8B55:    // ivec2-4
    case 0x8DC6: case 0x8DC7: case 0x8DC8:    // uvec2-4
    case 0x8B57: case 0x8B58: case 0x8B59:    // bvec2-4
      return 2;
    default:
      return 0;
  }
}

// The first range is the square OpenGL matrices mat2 to mat4, the second the six non-square ones
// from mat2x3 to mat4x3.
bool IsMatrix(uint32_t type) {
  return (type >= 0x8B5A && type <= 0x8B5C) || (type >= 0x8B65 && type <= 0x8B6A);
}

// An exact match against a name that need not be terminated: with length 3, "pos" matches the
// record "pos" but not "position", whose fourth character is not the terminator. `name` must hold
// no terminator within `length`, which `lengthOf` ensures; otherwise `record.name[length]` could
// lie past the record's end.
bool NameIs(const ShOutputInfo& record, const char* name, uint32_t length) {
  return record.name != nullptr && std::strncmp(record.name, name, length) == 0 &&
         record.name[length] == '\0';
}

// The stream-out description of `request` over the linker's vertex outputs.
// The arrays are sized from a first count of the matching records, so the
// fill never passes what was allocated. False on allocation failure.
bool DescribeStreamOut(const _tf_varyings_t& request, const ShOutputInfo* outputs, int outputCount,
                       _SC_TOLVI_STREAMOUT* so) {
  *so = _SC_TOLVI_STREAMOUT{};
  const uint32_t names = request.names != nullptr ? request.count : 0;
  // Without names the description stays all zero, and that is a success, not an error.
  if (names == 0) return true;
  const bool interleaved = request.bufferMode == SH_TF_INTERLEAVED;
  auto lengthOf = [&](uint32_t t) {
    const char* n = request.names[t];
    if (n == nullptr) return 0u;
    const uint32_t given = request.nameLengths != nullptr ? request.nameLengths[t] : 0;
    // `strnlen` stops at the given length or at an earlier terminator, whichever comes first.
    // Without a length array the length is 0, so only a record with an empty name could match.
    return static_cast<uint32_t>(strnlen(n, given));
  };
  // Each name takes one element even without a record, and each matching record adds at most one
  // more. A mat4 held in four records plus an unknown name gives room for 2 + 4 = 6 elements, of
  // which the fill uses 4 + 1 = 5.
  uint64_t room = names;
  for (uint32_t t = 0; t < names; ++t) {
    if (request.names[t] == nullptr) continue;
    for (int o = 0; o < outputCount; ++o)
      if (NameIs(outputs[o], request.names[t], lengthOf(t))) ++room;
  }
  so->elements = static_cast<_SC_TOLVI_SO_ELEMENT*>(os_calloc(room, sizeof(_SC_TOLVI_SO_ELEMENT)));
  so->strides = static_cast<uint32_t*>(os_calloc(interleaved ? 1 : names, sizeof(uint32_t)));
  // A half-finished allocation stays in `so`; the caller passes it to `ReleaseStreamOut` on
  // failure too.
  if (so->elements == nullptr || so->strides == nullptr) return false;

  uint32_t e = 0;
  int32_t running = 0;
  uint32_t previousSize = 0;
  for (uint32_t t = 0; t < names; ++t) {
    const ShOutputInfo* first = nullptr;
    uint32_t matches = 0;
    if (request.names[t] != nullptr)
      for (int o = 0; o < outputCount; ++o)
        if (NameIs(outputs[o], request.names[t], lengthOf(t))) {
          // The first match describes the head element; the count of matches later divides the
          // component count among the registers.
          if (first == nullptr) first = &outputs[o];
          ++matches;
        }
    _SC_TOLVI_SO_ELEMENT& head = so->elements[e++];
    // In interleaved mode this keeps a gap for the unknown name: a vec4 of 16 bytes followed by a
    // name without a record advances `running` to 32, where the next name starts. Its own element
    // stays zero.
    uint32_t size = previousSize;  // a name without a record takes its predecessor's size
    if (first != nullptr) {
      // Interleaved names share buffer 0 at growing offsets, while separate names each start at
      // offset 0 of the buffer with their own index.
      head.offset = interleaved ? running : 0;
      head.buffer = static_cast<uint8_t>(interleaved ? 0 : t);
      head.reg_type = first->registerType;
      head.il_register = first->ilRegister;
      head.value_class = ValueClass(first->type);
      head.write_mask = static_cast<uint8_t>(first->writeMask);
      // Values that span several registers have one record per register, and each further register
      // needs an element of its own. Other types stop at the head element.
      if (IsMatrix(first->type) || first->arraySize > 1) {
        int32_t offset = head.offset;
        bool seenFirst = false;
        for (int o = 0; o < outputCount; ++o) {
          const ShOutputInfo& r = outputs[o];
          if (!NameIs(r, request.names[t], lengthOf(t))) continue;
          if (!seenFirst) {
            seenFirst = true;
            continue;
          }
          // A record that repeats the first one's register would stream the same data again. The
          // bound on `e` keeps the write inside the allocated elements.
          if (r.ilRegister == first->ilRegister || e >= room) continue;
          // `componentCount` is taken as that of the whole variable and split evenly. For a mat4
          // with 16 components in four records the step is 4 * (16 / 4) = 16 bytes, so the columns
          // lie at offsets 0, 16, 32 and 48.
          offset += 4 * (r.componentCount / static_cast<int32_t>(matches));
          _SC_TOLVI_SO_ELEMENT& more = so->elements[e++];
          more.offset = offset;
          more.buffer = head.buffer;
          more.reg_type = r.registerType;
          more.il_register = r.ilRegister;
          more.value_class = ValueClass(r.type);
          more.write_mask = static_cast<uint8_t>(r.writeMask);
        }
      }
      // Bytes of the whole variable at four per component, not of one register: 64 for that mat4.
      size = 4 * static_cast<uint32_t>(first->componentCount);
    }
    if (interleaved)
      running += static_cast<int32_t>(size);
    else
      so->strides[t] = size;
    previousSize = size;
  }
  so->num_elements = e;
  so->num_buffers = interleaved ? 1 : names;
  // By now `running` is the size of one complete vertex, for example 64 + 12 = 76 for a mat4
  // followed by a vec3. It can be stored only after the last name has been added.
  if (interleaved) so->strides[0] = static_cast<uint32_t>(running);
  return true;
}

void ReleaseStreamOut(_SC_TOLVI_STREAMOUT* so) {
  os_free(so->elements);
  os_free(so->strides);
  *so = _SC_TOLVI_STREAMOUT{};
}

// The length passed includes the terminating zero.
void AddComment(__GLKYVILStream* il, const char* text) {
  il->addILComment(static_cast<uint32_t>(std::strlen(text) + 1), text);
}

// The patched stream with the stream-out description as IL comments behind
// its first two tokens. False when the copy could not grow.
bool CommentStreamOut(const __GLKYVILStream& in, const _SC_TOLVI_STREAMOUT& so,
                      __GLKYVILStream* out) {
  *out = __GLKYVILStream{};
  // A stream shorter than two tokens is copied whole here, and the closing loop, which starts at
  // the same index, then adds nothing.
  const uint32_t headTokens = in.count < 2 ? in.count : 2;
  for (uint32_t i = 0; i < headTokens; ++i) out->addILToken(in.tokens[i]);
  char text[160];
  std::snprintf(text, sizeof(text), "SO_Simple: %u, %u, %u, %u", so.num_elements, so.num_buffers,
                so.words[0], so.words[1]);
  AddComment(out, text);
  for (uint32_t i = 0; i < so.num_elements; ++i) {
    const _SC_TOLVI_SO_ELEMENT& e = so.elements[i];
    std::snprintf(text, sizeof(text), "SO_elem: %u, %d, %u, %u, %u, %u, %u", i, e.offset, e.reg_type,
                  e.il_register, e.value_class, unsigned{e.buffer}, unsigned{e.write_mask});
    AddComment(out, text);
  }
  for (uint32_t b = 0; b < so.num_buffers; ++b) {
    std::snprintf(text, sizeof(text), "SO_buf: %u, %u", b, so.strides[b]);
    AddComment(out, text);
  }
  for (uint32_t i = headTokens; i < in.count; ++i) out->addILToken(in.tokens[i]);
  // One check at the end covers every append above. `out` keeps its tokens even on false, so the
  // caller must delete them in both cases.
  return out->enabled != 0;
}

// The IL dump of a shader pair: "<prefix>_vert_il.txt" ("_vert_bin_il.txt"
// for the binning program) in the current directory, or "vert_il.txt" when
// the prefix is missing, too long or not a plain file name.
void DumpVertexPairIL(const sclCompilerParams& params, uint32_t kind, const __GLKYVILStream& il) {
  if (!params.dumpShaderPairs) return;
  const char* prefix = params.shaderPairPrefix;
  // At most 235 characters pass, and with the 16 of "_vert_bin_il.txt" and the terminator that
  // makes 252, which fits the 256-byte name. In the fallback the main and the binning program
  // share one file name.
  const bool usePrefix = prefix != nullptr && strnlen(prefix, kPairPrefixLimit) < kPairPrefixLimit &&
                         pvx::IsSafePathComponent(prefix);
  char name[256];
  if (usePrefix)
    std::snprintf(name, sizeof(name), kind == SH_VARIANT_VERTEX_BIN_FIRST_PASS ? "%s_vert_bin_il.txt"
                                                                              : "%s_vert_il.txt",
                  prefix);
  else
    std::snprintf(name, sizeof(name), "vert_il.txt");
  FILE* f = pvx::OpenFileForWrite(name, false);
  if (f == nullptr) return;
  if (usePrefix) std::fprintf(f, "Shader: %s.vert\n", prefix);
  zr_dumpIL(il.tokens, il.count, f);
  std::fclose(f);
}

// The listing of a later-generation record; a record without code gets the
// banner only, so the listing never reads outside the code it was given.
void DisassembleRecord(CompilerExternal* handle, const _SC_HWSHADER* record,
                       const _SC_TOLVI_CODE_HOLDER* holder, FILE* f) {
  const void* code = holder != nullptr ? holder->code : nullptr;
  if (record == nullptr || code == nullptr || TolviCodeLength(record) == 0)
    TolviDisassembleShader(handle, nullptr, nullptr, f);
  else
    TolviDisassembleShader(handle, record, code, f);
}

void WriteSource(CompilerExternal* handle, const _SC_SRCSHADER* source, FILE* f) {
  DumpSrcShaderData(handle, source, f);
  std::fputs("\n\n=====================================================\n", f);
  std::fflush(f);
}

// Has to be asked before anything reads `handle->compiler`, including the result detail used in
// failure notes.
bool HasBackEnd(const CompilerExternal* handle) {
  return handle != nullptr && handle->compiler != nullptr;
}

// The back end's result through the shared table; codes past it give `beyond`.
uint32_t MapResult(int raw, uint32_t beyond) {
  // The table is indexed only from 0 to 21; negative and larger codes take `beyond`. Both callers
  // pass a nonzero value (3 or 5), so an unknown code counts as a failure.
  return raw >= 0 && raw <= 21 ? sc_result_codes[raw] : beyond;
}

// Pointer and size are cleared together, because the vertex compile derives its element count from
// the size.
void DropFragmentInputs(sclState* state) {
  os_free(state->fragmentInputSemantics);
  state->fragmentInputSemantics = nullptr;
  state->fragmentInputSemanticsSize = 0;
}

}  // namespace

// Adds to the words it is given and returns the same pointer. Flags 0x6 (bits 1 and 2) select
// options 71 and 68, bits 7 and 4 of word 2, so that word gains 0x90.
uint32_t* TolviSetSCOptions(uint32_t* optionWords, uint32_t laterGenFlags) {
  for (const OptionBit& b : kOptionBits)
    if (laterGenFlags & (1u << b.flagBit)) SetOption(optionWords, b.option);
  return optionWords;
}

// Neither `handle` nor `source` is tested, so callers check with `HasBackEnd` first. `pairMode`
// has no effect on a single compile.
int TolviCompileWithBackEnd(CompilerExternal* handle, _SC_HWSHADER* records[2],
                            const _SC_SRCSHADER* source, int pairMode) {
  if (records[1] == nullptr)
    return Compiler::CompileShader(handle->compiler, records[0], source->ilStream, source->ilSize,
                                   source->u32SCOptions, handle);
  return Compiler::CompileVSPair(handle->compiler, records, source->ilStream, source->ilSize,
                                 source->u32SCOptions, pairMode, handle);
}
TolviBackEndCompile g_tolviBackEndCompile = TolviCompileWithBackEnd;

// Writes only what it is given: a null `source` leaves out the source dump, a null `record` yields
// the banner alone, and a null `binning` ends the log after the main listing.
void TolviLogVsHwShader(const sclCompilerParams& params, CompilerExternal* handle,
                        const _SC_SRCSHADER* source, const _SC_HWSHADER* record,
                        const _SC_HWSHADER* binning) {
  if (!params.logToFiles) return;
  FILE* f = OpenStageLog(params, 0);
  if (f == nullptr) return;
  if (source != nullptr) WriteSource(handle, source, f);
  DisassembleRecord(handle, record, record != nullptr ? TolviVertexRecord(record)->code_holder : nullptr, f);
  if (binning != nullptr) {
    std::fputs("\n\nBinning VS:\n", f);
    if (source != nullptr) WriteSource(handle, source, f);
    DisassembleRecord(handle, binning, TolviVertexRecord(binning)->code_holder, f);
  }
  std::fclose(f);
}

void TolviLogFsHwShader(const sclCompilerParams& params, CompilerExternal* handle,
                        const _SC_SRCSHADER* source, const _SC_HWSHADER* record) {
  if (!params.logToFiles) return;
  FILE* f = OpenStageLog(params, 1);
  if (f == nullptr) return;
  if (source != nullptr) WriteSource(handle, source, f);
  DisassembleRecord(handle, record, record != nullptr ? TolviPixelRecord(record)->code_holder : nullptr, f);
  std::fclose(f);
}

// Compiles the plain program and, when bit 2 of the rotation word is set, a second one chained
// behind it. The passes run in chain order and the first failure ends the compile; a program
// finished before that keeps its record. The failing status goes to the program of the pass or to
// the head, depending on the step, so a caller has to look at both.
uint32_t TolviCompileFragmentShader(sclState* state, const __GLKYVILStream& stream,
                                    CompilerExternal* backEndHandle, sclProgram* program,
                                    ILProgramInfo& info, const sclCompilerParams& params) {
  program->nextVariant = nullptr;
  program->variantKind = SH_VARIANT_FRAGMENT;
  if (info.unsupportedDestination != 0) {
    program->status = 7;
    program->processed = 0;
    return 0;
  }
  info.halfNormalizeConversion = params.builtinPrecision[4] & kHalfNormalizeBit;
  // Kept aside because the loop overwrites the field for each program, and the caller's `info`
  // must come out unchanged.
  const uint32_t rotation = info.rotation;
  if (rotation & kRotationFragmentBit) {
    sclProgram* next = new (std::nothrow) sclProgram(state->chipId);
    if (next == nullptr) {
      Fail(program, 3);
      return 0;
    }
    next->stage = 1;
    next->variantKind = SH_VARIANT_FRAGMENT_ROTATION;
    program->nextVariant = next;
  }
  for (sclProgram* p = program; p != nullptr; p = p->nextVariant) {
    // Only the rotation program compiles with the rotation.
    info.rotation = p->variantKind == SH_VARIANT_FRAGMENT_ROTATION ? rotation : 0;
    __GLKYVILStream patched;
    const bool failed = patchFSILStream(state, stream, &patched, info, params);
    // Restored before the result is looked at, so the failing return also leaves `info` as it came
    // in.
    info.rotation = rotation;
    if (failed) {
      delete[] patched.tokens;
      Fail(program, 1);
      return 0;
    }
    LogPatchedIL(params, 1, FragmentVariantName(p->variantKind), patched);
    // The head program takes over the patched tokens and frees its old ones. The rotation
    // program's tokens stay local to the pass, which is why the exits below delete them only when
    // `p != program`.
    if (p == program) {
      delete[] program->il.tokens;
      program->il = patched;
    }
    DumpPairIL(params, 1, program->il.tokens, program->il.count);
    if (patched.enabled == 0) {
      if (p != program) delete[] patched.tokens;
      Fail(program, 3);
      return 0;
    }

    _SC_TOLVI_SRCSHADER source = {};
    source.base.ilStream = patched.tokens;
    source.base.ilSize = patched.count;
    CopyFreeConstants(info, params.fragmentConstantCount, source.base.fConstantsAvailable);
    source.max_uniform_vectors = params.maxFragmentUniformVectors;
    source.constant_count = params.fragmentConstantCount;
    source.later_gen_word = params.laterGenWord;
    source.input_capacity = SC_TOLVI_PS_INPUTS;
    source.output_capacity = SC_TOLVI_PS_OUTPUTS;
    if (params.laterGenFlags != 0) TolviSetSCOptions(source.base.u32SCOptions, params.laterGenFlags);

    _SC_TOLVI_PSHWSHADER* record = NewPixelRecord();
    if (record != nullptr) record->code_holder = NewHolder();
    if (record == nullptr || record->code_holder == nullptr) {
      if (p != program) delete[] patched.tokens;
      ReleaseRecord(record != nullptr ? Head(record) : nullptr, SH_VARIANT_FRAGMENT);
      p->status = 3;
      return 0;
    }
    _SC_HWSHADER* records[2] = {Head(record), nullptr};
    // Counts as a failure unless the call replaces it, so a missing back end takes the same path
    // as a failed compile.
    int raw = 3;
    if (HasBackEnd(backEndHandle)) {
      // The handle points at this pass's stack record and hardware record only during the call;
      // both slots are cleared right after, before either can go out of use.
      backEndHandle->srcShaders[kSlotPixel] = &source.base;
      backEndHandle->hwShaders[kSlotPixel] = records[0];
      raw = g_tolviBackEndCompile(backEndHandle, records, &source.base, 0);
      backEndHandle->srcShaders[kSlotPixel] = nullptr;
      backEndHandle->hwShaders[kSlotPixel] = nullptr;
    }
    if (raw != 0) {
      if (p != program) delete[] patched.tokens;
      p->status = 3;
      // The note goes to the head program even when the rotation pass failed, while the status
      // stays on the program that failed.
      NoteBackEndFailure(program, raw,
                         HasBackEnd(backEndHandle) ? backEndHandle->compiler->resultDetail : nullptr);
      ReleaseRecord(records[0], SH_VARIANT_FRAGMENT);
      return 0;
    }
    // Has to come before the tokens are deleted, because the source record still points at them.
    TolviLogFsHwShader(params, backEndHandle, &source.base, records[0]);
    if (p != program) delete[] patched.tokens;

    // The vertex compile of the same link reads these inputs.
    DropFragmentInputs(state);
    // The count was written by the back end, so it is limited to the size of the allocated array
    // before it sizes a copy.
    const uint32_t inputs = record->num_inputs < SC_TOLVI_PS_INPUTS ? record->num_inputs : SC_TOLVI_PS_INPUTS;
    if (inputs != 0) {
      const uint32_t bytes = inputs * static_cast<uint32_t>(sizeof(_SC_TOLVI_INPUT));
      state->fragmentInputSemantics = os_malloc(bytes);
      if (state->fragmentInputSemantics == nullptr) {
        program->status = 2;
        ReleaseRecord(records[0], SH_VARIANT_FRAGMENT);
        return 0;
      }
      std::memcpy(state->fragmentInputSemantics, record->inputs, bytes);
      state->fragmentInputSemanticsSize = bytes;
    }
    // Needs the record with its constant tables still attached, so the tables are released only
    // afterwards. The vertex compile passes 1 where this call passes 0.
    if (DetermineConstantsUsed(state, records[0], program, &p->usedConstants, &p->usedConstantCount, 0,
                               &p->tfConstantMetadata) == 0) {
      p->status = 3;
      ReleaseRecord(records[0], SH_VARIANT_FRAGMENT);
      return 0;
    }
    p->status = 0;
    ReleaseTables(records[0]);
    // From here the program owns the record, and this function no longer releases it.
    p->hardwareRecord = records[0];
  }
  return 1;
}

// Fills the main program and its binning program in one of three ways. With `laterGenModeLevel`
// nonzero, one back-end call fills both records and the loop stops after its first pass. Otherwise
// the loop runs twice, and the binning pass either compiles on its own or, with `laterGenMode`
// nonzero, copies the finished main record. The chain order matters, since that copy needs the
// main program's record.
uint32_t TolviCompileVertexShader(sclState* state, const __GLKYVILStream& stream,
                                  CompilerExternal* backEndHandle, ShHandle linker,
                                  sclProgram* program, ILProgramInfo& info,
                                  const sclCompilerParams& params, cmArray<int>* attributeUsage,
                                  cmArray<int>* varyingUsage) {
  program->nextVariant = nullptr;
  program->variantKind = SH_VARIANT_VERTEX;
  if (info.unsupportedDestination != 0) {
    program->status = 7;
    program->processed = 0;
    return 0;
  }
  sclProgram* bin = new (std::nothrow) sclProgram(state->chipId);
  if (bin == nullptr) {
    Fail(program, 3);
    return 0;
  }
  bin->stage = 0;
  bin->variantKind = SH_VARIANT_VERTEX_BIN_FIRST_PASS;
  program->nextVariant = bin;
  const bool pair = params.laterGenModeLevel != 0;
  TLinker* lk = linker != nullptr ? static_cast<TShHandleBase*>(linker)->getAsLinker() : nullptr;

  for (sclProgram* p = program; p != nullptr; p = p->nextVariant) {
    const uint32_t kind = p->variantKind;
    // Cleared for each pass so that what one program's patching stored here does not carry over to
    // the next.
    info.vertexExport = 0;
    info.positionFromInput = 0;
    cmVector<_sclLiteralConst> literals;
    __GLKYVILStream il;
    if (patchVSILStream(state, stream, &il, info, literals, params)) {
      delete[] il.tokens;
      Fail(program, 1);
      return 0;
    }
    LogPatchedIL(params, 0, VertexVariantName(kind), il);
    if (il.enabled == 0) {
      delete[] il.tokens;
      Fail(program, 3);
      return 0;
    }

    _SC_TOLVI_SRCSHADER source = {};
    CopyFreeConstants(info, params.vertexConstantCount, source.base.fConstantsAvailable);
    source.max_uniform_vectors = params.maxVertexUniformVectors;
    source.constant_count = params.vertexConstantCount;
    source.later_gen_word = params.laterGenWord;
    source.input_capacity = SC_TOLVI_VS_INPUTS;
    source.output_capacity = SC_TOLVI_VS_OUTPUTS;
    source.binning_pass = kind == SH_VARIANT_VERTEX_BIN_FIRST_PASS ? 1 : 0;
    if (params.tfVaryings != nullptr) {
      int count = 0;
      ShOutputInfo* outputs = nullptr;
      // Without a linker the output list stays empty; each requested name then gets a zeroed
      // element.
      if (lk != nullptr) lk->GetVsOutputList(count, &outputs);
      if (!DescribeStreamOut(*params.tfVaryings, outputs, outputs != nullptr ? count : 0,
                             &source.stream_out)) {
        ReleaseStreamOut(&source.stream_out);
        delete[] il.tokens;
        Fail(program, 3);
        return 0;
      }
    }
    // The commented copy replaces the patched stream, so with logging or dumping on, the back end
    // also receives the stream with these comments in it.
    if (params.logToFiles || params.dumpShaderPairs) {
      __GLKYVILStream commented;
      const bool grown = CommentStreamOut(il, source.stream_out, &commented);
      delete[] il.tokens;
      il = commented;
      if (params.logToFiles)
        LogStageIL(params, 0, "                               --- SHADER SO Patched IL ---\n\n",
                   il.tokens, il.count);
      // Tested after the logging, so the log still shows as much of the stream as was built.
      if (!grown) {
        ReleaseStreamOut(&source.stream_out);
        delete[] il.tokens;
        Fail(program, 3);
        return 0;
      }
    }
    DumpVertexPairIL(params, kind, il);
    source.base.ilStream = il.tokens;
    source.base.ilSize = il.count;

    // The fragment compile's inputs, copied into this call's own array.
    cmVector<_SC_TOLVI_INPUT> fragmentInputs;
    // Moved out of the state, which is emptied at once. The source record points into this vector,
    // so the vector must stay alive and unchanged until the back-end call has returned.
    if (state->fragmentInputSemantics != nullptr) {
      const uint32_t n = state->fragmentInputSemanticsSize / sizeof(_SC_TOLVI_INPUT);
      const auto* from = static_cast<const _SC_TOLVI_INPUT*>(state->fragmentInputSemantics);
      for (uint32_t i = 0; i < n; ++i) fragmentInputs.push_back(from[i]);
      DropFragmentInputs(state);
    }
    source.fragment_inputs = fragmentInputs.size() != 0 ? fragmentInputs.data() : nullptr;
    source.num_fragment_inputs = fragmentInputs.size();

    _SC_TOLVI_VSHWSHADER* record = NewVertexRecord();
    // Covers the stream-out arrays and up to two records, but not the IL tokens, which each exit
    // deletes itself.
    auto releaseAll = [&](_SC_TOLVI_VSHWSHADER* second) {
      ReleaseStreamOut(&source.stream_out);
      ReleaseRecord(record != nullptr ? Head(record) : nullptr, kind);
      ReleaseRecord(second != nullptr ? Head(second) : nullptr, SH_VARIANT_VERTEX_BIN_FIRST_PASS);
    };
    if (record == nullptr) {
      releaseAll(nullptr);
      delete[] il.tokens;
      Fail(program, 3);
      return 0;
    }
    // Inputs pre-filled per attribute register: usage 0, usage index j + 1,
    // the IL register in bits 16-23.
    if (lk != nullptr) {
      int count = 0;
      ShAttributeInfo* attributes = nullptr;
      lk->GetAttributeList(count, &attributes);
      uint32_t j = 0;
      // One entry per register, so a matrix takes several. With a one-register attribute at
      // register 0 and a mat4 at register 1, the mat4's second column has j = 2 and register 2,
      // giving 2 << 16 | 3 << 8 = 0x20300. Registers beyond the input array are dropped.
      for (int a = 0; attributes != nullptr && a < count; ++a)
        for (int32_t k = 0; k < attributes[a].registerCount && j < SC_TOLVI_VS_INPUTS; ++k, ++j)
          record->inputs[j].semantic =
              ((j + 1) & 0xFF) << 8 | ((attributes[a].ilRegister + static_cast<uint32_t>(k)) & 0xFF) << 16;
      record->num_inputs = j;
    }
    if (params.laterGenFlags != 0) TolviSetSCOptions(source.base.u32SCOptions, params.laterGenFlags);
    if (info.rotation & kRotationPositionBit) SetOption(source.base.u32SCOptions, kTolviVsPosRotationOption);

    // Stays null unless this pass compiles a pair; the log, the hand-over and the loop exit below
    // all depend on that.
    _SC_TOLVI_VSHWSHADER* second = nullptr;
    record->code_holder = NewHolder();
    if (record->code_holder == nullptr) {
      releaseAll(nullptr);
      delete[] il.tokens;
      p->status = 2;
      return 0;
    }
    uint32_t result = 0;
    // The back end's own result, named in the note as the fragment stage's
    // is; 0 when no compile ran.
    int raw = 0;
    // Holds only in the second pass, after the main pass has stored its record. No back-end call
    // is made then, so `raw` stays 0 and a failed copy is reported with the general status text.
    const bool reuse = params.laterGenMode != 0 && kind == SH_VARIANT_VERTEX_BIN_FIRST_PASS &&
                       program->nextVariant == p && program->hardwareRecord != nullptr;
    if (reuse) {
      if (!CopyVertexRecord(*TolviVertexRecord(program->hardwareRecord), record, true, true)) result = 3;
    } else if (!pair) {
      _SC_HWSHADER* records[2] = {Head(record), nullptr};
      raw = 3;
      if (HasBackEnd(backEndHandle)) {
        backEndHandle->srcShaders[kSlotVertex] = &source.base;
        backEndHandle->hwShaders[kSlotVertex] = records[0];
        raw = g_tolviBackEndCompile(backEndHandle, records, &source.base, 0);
        backEndHandle->srcShaders[kSlotVertex] = nullptr;
        backEndHandle->hwShaders[kSlotVertex] = nullptr;
      }
      result = MapResult(raw, 3);
    } else {
      second = NewVertexRecord();
      if (second != nullptr) second->code_holder = NewHolder();
      if (second == nullptr || second->code_holder == nullptr) {
        releaseAll(second);
        delete[] il.tokens;
        p->status = 2;
        return 0;
      }
      // Gives the binning record the same pre-filled inputs with no outputs. The result can be
      // ignored, because without code the copy allocates nothing and returns true.
      CopyVertexRecord(*record, second, false, false);
      _SC_HWSHADER* records[2] = {Head(record), Head(second)};
      // Level 1 becomes mode 0, level 2 mode 1, and any other nonzero level mode 2.
      const int mode = params.laterGenModeLevel == 1 ? 0 : params.laterGenModeLevel == 2 ? 1 : 2;
      if (HasBackEnd(backEndHandle) &&
          (backEndHandle->targetKind == 15 || backEndHandle->targetKind == 16)) {
        backEndHandle->srcShaders[kSlotVertex] = &source.base;
        backEndHandle->hwShaders[kSlotVertex] = records[0];
        raw = g_tolviBackEndCompile(backEndHandle, records, &source.base, mode);
        backEndHandle->srcShaders[kSlotVertex] = nullptr;
        backEndHandle->hwShaders[kSlotVertex] = nullptr;
        result = MapResult(raw, 5);
      } else {
        // No call was made, so `raw` is still 0, which selects the note about the missing pair
        // target.
        result = 3;
      }
    }
    // The pair compile needs a back-end target of the later instruction set.
    const char* note = pair && raw == 0 ? "the back end has no target for the vertex pair" : StageStatusText(3);
    // The main program keeps the stream that was compiled.
    if (kind == SH_VARIANT_VERTEX) {
      // Ownership of the tokens moves to the program here, before the result is checked, so the
      // exits below no longer delete them.
      delete[] program->il.tokens;
      program->il = il;
    } else {
      delete[] il.tokens;
    }
    // The tokens now belong to the program or are already deleted, so the source record that goes
    // to the log must not point at them.
    source.base.ilStream = nullptr;
    if (result != 0) {
      releaseAll(second);
      p->status = 2;
      if (raw != 0) {
        NoteBackEndFailure(program, raw, HasBackEnd(backEndHandle) ? backEndHandle->compiler->resultDetail : nullptr);
      } else {
        NoteStageFailure(program, note);
      }
      return 0;
    }
    TolviLogVsHwShader(params, backEndHandle, &source.base, Head(record),
                       second != nullptr ? Head(second) : nullptr);
    // Comes after the log, which still receives this source record; from here on only the hardware
    // records need cleanup.
    ReleaseStreamOut(&source.stream_out);

    // Records not yet handed over. A slot is nulled once its program owns the record, so an error
    // exit releases only the remaining ones.
    _SC_TOLVI_VSHWSHADER* compiled[2] = {record, second};
    sclProgram* owners[2] = {p, second != nullptr ? p->nextVariant : nullptr};
    for (int k = 0; k < 2; ++k) {
      if (compiled[k] == nullptr || owners[k] == nullptr) continue;
      sclProgram* owner = owners[k];
      _SC_HWSHADER* h = Head(compiled[k]);
      if (DetermineConstantsUsed(state, h, program, &owner->usedConstants, &owner->usedConstantCount, 1,
                                 &owner->tfConstantMetadata) == 0) {
        owner->status = 3;
        // Starts at `k`, because the record that failed has not been handed over yet.
        for (int m = k; m < 2; ++m)
          if (compiled[m] != nullptr) ReleaseRecord(Head(compiled[m]), owners[m] != nullptr ? owners[m]->variantKind : 0);
        return 0;
      }
      owner->status = 0;
      ReleaseTables(h);
      owner->hardwareRecord = h;
      compiled[k] = nullptr;
      if (owner->variantKind == SH_VARIANT_VERTEX) {
        owner->attributeUsage = attributeUsage;
        owner->varyingUsage = varyingUsage;
      } else if (owner->variantKind == SH_VARIANT_VERTEX_BIN_FIRST_PASS) {
        // The binning program gets an array of its own, while the main one keeps the caller's, so
        // the two programs do not share one.
        owner->attributeUsage = CopyUsage(attributeUsage);
        if (owner->attributeUsage == nullptr) {
          owner->status = 3;
          // Starts after `k`, since this record already belongs to its program and must not be
          // released here as well.
          for (int m = k + 1; m < 2; ++m)
            if (compiled[m] != nullptr) ReleaseRecord(Head(compiled[m]), SH_VARIANT_VERTEX_BIN_FIRST_PASS);
          return 0;
        }
      }
    }
    // The pair call has already filled the binning program, so another pass would compile it again
    // and overwrite its record.
    if (second != nullptr) break;
  }
  program->binning = 0;
  return 1;
}

TolviVertexStageCompile g_tolviVertexStageCompile = TolviCompileVertexShader;
TolviFragmentStageCompile g_tolviFragmentStageCompile = TolviCompileFragmentShader;
