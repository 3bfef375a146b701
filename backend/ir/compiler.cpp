/*
 * Manages what a compile attempt stands on: client memory, the target, the arenas, the option
 * flags, the counters and the failure exits. The driver calls InitContextPerApp at each attempt
 * and then lays its options over the defaults, while InitContextPerShader runs for each program. A
 * failure records its code and detail in the object and longjmps through jumpBuffer, so whatever
 * can fail needs a live setjmp. The attempt loop then reads the code and the retry request from
 * the same object.
 */
#include "backend/ir/compiler.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "backend/il/il_reader_services.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler_external.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/target/hw_limits.h"
#include "backend/target/zentho.h"

Compiler::Compiler(void* context, SC_ALLOCATE_FUNC allocate, SC_FREE_FUNC free,
                   _SS_SHADER_STORE* store, _SSM_REGISTRY* reg, SC_PRINT_FUNC print,
                   SC_OPEN_FILE_FUNC openFile, SC_CLOSE_FILE_FUNC closeFile,
                   SC_WRITE_FILE_FUNC writeFile, SC_READ_FILE_FUNC readFile,
                   SC_QUERY_REGISTRY_FUNC queryRegistry)
    : shaderStore(store),
      jumpBuffer(&jumpBufferStorage),
      registry(reg),
      freeCallback(free),
      allocateCallback(allocate),
      clientContext(context),
      printCallback(print),
      openFileCallback(openFile),
      closeFileCallback(closeFile),
      writeFileCallback(writeFile),
      readFileCallback(readFile),
      queryRegistryCallback(queryRegistry) {
  SetDofFlag(1, debugOutputMask);

  // A provisional target, without models and tables, until the handle selects
  // the real one.
  void* provisional = ClientAllocate(sizeof(Zentho));
  // Tested by hand because no jump point is set yet; Malloc would jump through an unset buffer.
  if (provisional == nullptr) {
    resultCode = kResultOutOfMemory;
    return;
  }
  new (provisional) Zentho(false, this);

  // A failure below ends construction; the result code tells why and the
  // creator releases what was taken (ReleaseSpace(true)).
  if (setjmp(*jumpBuffer) != 0) return;
  // A trial run of the setup that shows early whether the client can supply the arenas. They are
  // given back at once, and each attempt creates its own.
  InitContextPerApp();
  InitContextPerShader();
  for (int i = 0; i < kNumArenas; ++i) ReleaseArena(i);
}

Compiler::~Compiler() { ReleaseSpace(true); }

void* Compiler::ClientAllocate(uint32_t size) { return allocateCallback(clientContext, size); }

void Compiler::ClientFree(void* p) { freeCallback(clientContext, p); }

void Compiler::OutOfMemoryExit() { FailWithoutRetry(kResultOutOfMemory); }

// With the request cleared, the loop in RunCompileCall ends after this attempt and returns the
// code.
void Compiler::FailWithoutRetry(int code, const char* where) {
  NameRefusal(code, where);
  retry.retryRequested = 0;
  resultCode = code;
  std::longjmp(*jumpBuffer, 1);
}

// NameRefusal leaves code 21 alone, so the detail stays "calls nested deeper than 32".
void Compiler::FailCallDepth() {
  NoteResultDetail("calls nested deeper than %d", kMaxCallDepth);
  FailWithoutRetry(kResultILRejected);
}

// May be called again after an earlier release: cleared target pointers and empty arena slots are
// skipped.
void Compiler::ReleaseSpace(bool withTarget) {
  if (withTarget) ReleaseTarget();
  for (int i = 0; i < kNumArenas; ++i) ReleaseArena(i);
}

void Compiler::ReleaseTarget() {
  // A chip takes its target and tables with it; a provisional target that no
  // chip holds (a construction or target selection that failed part-way) is
  // freed alone. The pointers are cleared at once so that a later failure
  // never leaves them naming freed storage.
  if (targetChip != nullptr) {
    targetChip->DestroyHwChip(this);
    ClientFree(targetChip);
    targetChip = nullptr;
  } else if (target != nullptr) {
    if (target->opTable != nullptr) ClientFree(target->opTable);
    ClientFree(target);
  }
  target = nullptr;
}

// The code buffers are only forgotten here, not freed. The retry record is left alone because it
// must carry over from one attempt to the next.
void Compiler::ResetAttemptState() {
  resultCode = kResultOk;
  resultDetail[0] = '\0';
  DropValueTables();
  std::memset(codeSizes, 0, sizeof codeSizes);
  std::memset(codeBuffers, 0, sizeof codeBuffers);
  std::memset(statistics, 0, sizeof statistics);
}

// Existing arenas are kept with their contents; only empty slots are filled. The flag defaults
// come last and must precede SetOptFlagsWithDriver, whose changes they would otherwise overwrite.
void Compiler::InitContextPerApp() {
  ResetAttemptState();
  for (int i = 0; i < kNumArenas; ++i) MakeAp(i);
  OptFlagDefaults();
}

// Must run before the CFG of a program is built, so that its numbering does not depend on programs
// compiled earlier. Unknown values count up from 5 and known ones down from -3, so the sign of a
// value number tells them apart.
void Compiler::InitContextPerShader() {
  instIdCounter = 0;
  blockIdCounter = 0;
  perShaderWide = 0;
  tempCounter = 1;
  fixedRegCounter = 0;
  regCounter = 0;
  for (int32_t& c : loopSetCounters) c = 0;

  internalTempCounter = 0;
  mixRegCounter = 0;
  std::memset(perShaderBytes, 0, sizeof perShaderBytes);
  perShaderWord0 = 0;
  perShaderWordMinus1 = -1;
  vnCounter = 4;
  knownVnCounter = -2;
  perShaderWord0b = 0;
  whileLoopConstReg = -1;
  virtualRegCounter = -1;
  for (int32_t& c : indexedSetNumbers) c = 0;
}

// Each byte keeps its bits under the keep mask, gains the default bits and loses the rest: old
// 1010 with keep 0010 and default 0001 gives 0011. The tuning values are overwritten outright, so
// changes made during an earlier attempt do not survive.
void Compiler::OptFlagDefaults() {
  for (int i = 0; i < kNumOptFlagBytes; ++i) {
    optFlags[i] =
        static_cast<uint8_t>((optFlags[i] & kOptFlagKeepBits[i]) | kOptFlagDefaultBits[i]);
  }
  ifConversionMode = 1;
  registerAllocationMode = 0;
  copyFoldLimit = kNoFiringLimit;
  renameLimit = kNoFiringLimit;
  foldLimit = kNoFiringLimit;
  moveBypassLimit = kNoFiringLimit;
  mixLimit = kNoFiringLimit;
  uselessPhiLimit = kNoFiringLimit;
  coalesceLimits[0] = kNoFiringLimit;
  coalesceLimits[1] = kNoFiringLimit;
  globalAllocRoundLimit = 64;
  condInputLimit = kNoFiringLimit;
  ifFlattenLimit = kNoFiringLimit;
  unrolledLoopLimit = kNoFiringLimit;
  innerIfConvertLimit = kNoFiringLimit;
  splitAndFitLimit = kNoFiringLimit;
  retryLimit = 32;
  treeDepthLimit = 4;
}

// A null option array leaves the defaults standing. Options are applied in ascending order, so
// when two of them touch the same flag or mode, the higher number wins.
void Compiler::SetOptFlagsWithDriver(const uint32_t* options) {
  if (options == nullptr) return;
  for (int n = kFirstEffectiveScOption; n < kNumScOptions; ++n) {
    // Option n is bit n % 32 of word n / 32; option 37, for example, is bit 5 of word 1.
    if (((options[n / 32] >> (n % 32)) & 1u) == 0) continue;
    const ScOptionEffect& effect = sc_option_effects[n];
    // A negative mode means that the option has no say in if-conversion.
    if (effect.ifConversionMode >= 0) ifConversionMode = effect.ifConversionMode;
    for (int k = 0; k < effect.count; ++k) {
      if (effect.ops[k].set) {
        SetOptFlag(effect.ops[k].flag);
      } else {
        ResetOptFlag(effect.ops[k].flag);
      }
    }
  }
}

bool Compiler::OptFlagState(int which, int value) const {
  switch (which) {
    case 0:
      return ifConversionMode == value;
    case 1:
      return registerAllocationMode == value;
    default:
      return false;
  }
}

// The rotation makes the position of a byte count as well as its value: two leading bytes of 1
// give 0x80 and then 0x4080. Only the flag bytes enter, so settings that differ just in modes or
// limits share a signature.
uint32_t Compiler::getOptSignature() const {
  uint32_t h = 0;
  for (int i = 0; i < kNumOptFlagBytes; ++i) {
    h ^= optFlags[i];
    h = (h << 7) | (h >> 25);
  }
  return h;
}

void Compiler::SetTarget(TargetType type) {
  // Whatever target exists goes first.
  ReleaseTarget();

  // Any other kind leaves target null, which RunCompileCall answers with kResultUnsupportedTarget.
  if (type != kTargetZentho) return;
  void* storage = Malloc(sizeof(ZenthoChip));
  // Recorded as soon as it exists: a failure while it builds its target leaves
  // it to ReleaseSpace(true).
  targetChip = static_cast<HwChip*>(storage);
  new (storage) ZenthoChip(this);
}

// Needs a target: with flag 2 off, the target decides.
bool Compiler::DoIEEEFloatMath() const {
  if (OptFlagIsOn(2)) return false;
  return target->SupportIEEEFloatMath();
}

void Compiler::CodeBuffer(int bytes, int i) { codeBuffers[i] = target->CodeBuffer(bytes, i, this); }

// The slot is filled only after the client has answered, so a failed allocation leaves it null for
// ReleaseArena to skip.
Arena* Compiler::MakeAp(int i) {
  if (arenas[i] == nullptr) {
    void* storage = ClientAllocate(sizeof(Arena));
    if (storage == nullptr) OutOfMemoryExit();
    arenas[i] = new (storage) Arena(this);
  }
  return arenas[i];
}

// Reads the Compiler's own bit without asking the target. It reaches only arenas that already
// exist, so it has to follow InitContextPerApp.
void Compiler::SetRecycle() {
  bool on = OwnOptFlag(53);
  for (Arena* arena : arenas) {
    if (arena != nullptr) arena->SetRecycle(on);
  }
}

void Compiler::WipeArena(int i) {
  // The value tables lie in this arena, so their pointers must go before the storage does.
  if (i == kScratchArena) DropValueTables();
  if (arenas[i] != nullptr) arenas[i]->ReleaseInternal();
}

void Compiler::ReleaseArena(int i) {
  if (i == kScratchArena) DropValueTables();
  Arena* arena = arenas[i];
  if (arena == nullptr) return;
  // The arena was built in client storage, so it is destroyed explicitly and its memory returned
  // through the callback.
  arena->~Arena();
  ClientFree(arena);
  arenas[i] = nullptr;
}

void* Compiler::Malloc(uint32_t size) {
  void* p = ClientAllocate(size);
  if (p == nullptr) OutOfMemoryExit();
  return p;
}

// Replaces any earlier detail; text beyond 127 characters is cut off.
void Compiler::NoteResultDetail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(resultDetail, sizeof resultDetail, format, args);
  va_end(args);
}

void Compiler::AppendILOperationRead() {
  const size_t used = std::strlen(resultDetail);
  char* end = resultDetail + used;
  // The detail is always terminated, so at least one byte remains; a full detail simply stays
  // unchanged.
  const size_t room = sizeof resultDetail - used;
  // A detail that ends in a blank leads up to the operation itself ("... at ").
  const char* of = used == 0 || resultDetail[used - 1] == ' ' ? "" : " of ";
  if (const char* name = ILOperationName(ilOpcodeRead)) {
    std::snprintf(end, room, "%sIL operation %s", of, name);
  } else {
    std::snprintf(end, room, "%sIL opcode %u", of, ilOpcodeRead);
  }
}

void Compiler::NameRefusal(int code, const char* where) {
  if (code != kResultInternal && code != kResultUnsupportedOperand) return;
  // Before the first statement is read there is no operation to name, so the failing routine is
  // named instead, provided that no detail has been noted.
  if (!ilTranslated && ilOpcodeRead != 0xFFFFFFFFu) {
    AppendILOperationRead();
  } else if (resultDetail[0] == '\0' && where != nullptr) {
    NoteResultDetail("in %s", where);
  }
}

// The retry decision has to be stored before the jump, since RunCompileCall looks at it right
// after landing. Code 22 skips it because RetryAfterSuccessfulAssembly has already decided. The
// jump also passes over the deletes in Compile and RunAttempt; EndAttempt releases the arenas
// instead.
void Compiler::Error(int code, const char* where) {
  NameRefusal(code, where);
  if (code != kResultRetryAfterSuccess) retry.DecideOnRetry(code);
  resultCode = code;
  std::longjmp(*jumpBuffer, 1);
}

ResourceModel* Compiler::GetTargetSchedModel() { return target->GetTargetSchedModel(); }

ThreadModel* Compiler::GetTargetThreadModel() { return target->threadModel; }

void Compiler::OpenCompilerOutputFile(const char*, va_list) {}

void Compiler::Output(const char*, ...) {}

// Looks in the handle's slots, not in hwShaders, and picks the slot by the kind of the current
// CFG. It answers null outside a program's compile, and the usage functions below then record
// nothing.
_SC_HWSHADER* Compiler::GetHw() {
  if (handle == nullptr || currentCfg == nullptr) return nullptr;
  switch (currentCfg->shaderKind) {
    case 0:  // vertex
    case 4:  // hull
    case 5:  // domain
      return handle->hwShaders[kSlotVertex];
    case 1:
      return handle->hwShaders[kSlotPixel];
    case 2:
      return handle->hwShaders[kSlotGeometry];
    default:
      return handle->hwShaders[kSlotOther];
  }
}

void Compiler::UpdateFloatConstUsage(int n, int, int) {
  if (_SC_HWSHADER* hw = GetHw()) SetMapBit(hw->fConstantUsage, n);
}

void Compiler::UpdateBoolConstUsage(int n, int, int) {
  if (_SC_HWSHADER* hw = GetHw()) SetMapBit(hw->bConstantUsage, n);
}

void Compiler::UpdateIntConstUsage(int n, int, int) {
  if (_SC_HWSHADER* hw = GetHw()) SetMapBit(hw->iConstantUsage, n);
}

void Compiler::UpdateFloatConstOptimize(int n, int, int) {
  if (_SC_HWSHADER* hw = GetHw()) SetMapBit(hw->fConstantOptimize, n);
}

void Compiler::UpdateArrayFloatConstUsage(int n, int, int) {
  if (_SC_HWSHADER* hw = GetHw()) SetMapBit(hw->arrayFConstantUsage, n);
}

// Kinds other than the two below record nothing, as does an operand whose defining instructions
// cannot be followed.
void Compiler::UpdateArrayFloatConstUsageFromInst(IRInst* inst, int i, int kind) {
  constexpr int kLoopIndexedConsts = 0x401;
  constexpr int kAddressIndexedConsts = 0x402;
  constexpr uint32_t kOpKindMix = 24;
  const IRInst::Operand* op = inst->GetOperand(i);
  if (op == nullptr) return;
  if (kind == kLoopIndexedConsts) {
    // The constant is the operand's relative-address offset.
    if (i != 0 && op->parm == nullptr && op->reg == nullptr) return;
    UpdateArrayFloatConstUsage(inst->GetIndexingOffset(i), 0, 0);
  } else if (kind == kAddressIndexedConsts) {
    // The constant is the register number written by input 2 of the
    // defining instruction, looking through a mix to its computed input.
    IRInst* def = op->parm;
    // Only one mix is looked through; if its input 1 is itself a mix, the search goes on from that
    // mix's input 2.
    if (def != nullptr && def->opInfo->opKind == kOpKindMix) def = def->GetParm(1);
    if (def == nullptr) return;
    IRInst* base = def->GetParm(2);
    if (base == nullptr) return;
    // Operand 0 is the destination, so its register number is the constant's number.
    UpdateArrayFloatConstUsage(base->operands[0].regNum, 0, 0);
  }
}
