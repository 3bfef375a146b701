// The Zentho machine assembler's life: creation, start, per-shader reset, the
// size check, the final pass over the CF program, the statistics words and
// the output of the image; the guarded writers of the two buffers.
#include "backend/target/dask_machine_assembler.h"

#include <cstring>

#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/target/assembler.h"
#include "backend/target/zentho.h"
#include "sc_interface.h"

namespace {

// Bytes each buffer holds per IR instruction created so far: three
// instruction words, or six CF words.
constexpr size_t kBufferBytesPerInst = 36;
// Expansions at assembly (literals, texture LODs and gradients) and the
// control-flow lowering add instructions after the buffers are sized: the
// buffers leave room for twice the instructions so far and some more, and
// every write is checked against their end.
constexpr size_t kBufferInstFactor = 2;
constexpr size_t kBufferInstMargin = 64;

bool IsPixelShader(const Compiler* c) { return c->currentCfg != nullptr && c->currentCfg->shaderKind == 1; }

}  // namespace

MachineAssembler* Zentho::GetAssemblyTarget(Compiler* c) {
  return new (c->MakeAp(Compiler::kScratchArena)) DaskMachineAssembler();
}

DaskMachineAssembler::~DaskMachineAssembler() {
  // Latest allocations first, so that each can still be reclaimed.
  if (compiler != nullptr && compiler->arenas[Compiler::kIRArena] != nullptr) {
    Arena* ir = compiler->arenas[Compiler::kIRArena];
    ir->Free(instBase);
    ir->Free(cfBase);
  }
  InternalVector::Release(predicateStack);
  InternalVector::Release(predSaveStack);
  instBase = instWrite = instEnd = nullptr;
  cfBase = cfWrite = cfEnd = lastCfWord = nullptr;
  predicateStack = nullptr;
  predSaveStack = nullptr;
}

_SC_HWSHADER* DaskMachineAssembler::Record() { return compiler->GetHw(); }

void DaskMachineAssembler::Init(Assembler* as, int, Compiler* c) {
  compiler = c;
  assembler = as;
  Arena* scratch = c->MakeAp(Compiler::kScratchArena);
  predSaveStack = Vector<IRInst*>::Create(scratch, 2);
  predicateStack = Vector<uint32_t>::Create(scratch, 2);
  compareRegister = -1;
  predStackRegDef = nullptr;
  for (IRInst*& k : markerLiterals) k = nullptr;

  const size_t insts = static_cast<size_t>(c->instIdCounter > 0 ? c->instIdCounter : 0);
  const size_t bytes = kBufferBytesPerInst * (kBufferInstFactor * insts + kBufferInstMargin);
  Arena* ir = c->MakeAp(Compiler::kIRArena);
  cfBase = static_cast<uint8_t*>(ir->Malloc(bytes));
  std::memset(cfBase, 0, bytes);
  cfWrite = cfBase;
  cfEnd = cfBase + bytes;
  instBase = static_cast<uint8_t*>(ir->Malloc(bytes));
  std::memset(instBase, 0, bytes);
  instWrite = instBase;
  instEnd = instBase + bytes;
  lastCfWord = nullptr;
  numInstWords = numCfWords = numFetches = maxLoopDepth = 0;
  target = static_cast<Zentho*>(c->target);

  if (_SC_HWSHADER* hw = Record()) {
    if (IsPixelShader(c)) {
      reinterpret_cast<_SC_ZENTHOPSHWSHADER*>(hw)->numAbsConstants = 0;
    } else {
      reinterpret_cast<_SC_ZENTHOVSHWSHADER*>(hw)->numAbsConstants = 0;
    }
  }
}

void DaskMachineAssembler::ReInit() {
  predicateStack->Append(0);
  if (!IsPixelShader(compiler)) {
    if (_SC_HWSHADER* hw = Record()) reinterpret_cast<_SC_ZENTHOVSHWSHADER*>(hw)->numVertexPatches = 0;
  }
}

bool DaskMachineAssembler::ShaderDoesNotFit() { return numInstWords + numCfWords / 2 > target->codeSizeLimit; }

int DaskMachineAssembler::GetCodeSizeInBytes() {
  return numInstWords * static_cast<int>(zcode::kInstWordBytes) + numCfWords * static_cast<int>(zcode::kCfWordBytes);
}

uint8_t* DaskMachineAssembler::CfRoom() {
  if (cfWrite == nullptr || cfEnd - cfWrite < static_cast<ptrdiff_t>(zcode::kCfWordBytes)) {
    compiler->Error(kResultInternal);
  }
  return cfWrite;
}

uint32_t DaskMachineAssembler::AppendCfWord(zcode::CfWord w) {
  uint8_t* at = CfRoom();
  w.Store(at);
  lastCfWord = at;
  cfWrite = at + zcode::kCfWordBytes;
  return static_cast<uint32_t>(numCfWords++);
}

void DaskMachineAssembler::CheckInstRoom() {
  if (instWrite == nullptr || instEnd - instWrite < static_cast<ptrdiff_t>(zcode::kInstWordBytes)) {
    compiler->Error(kResultInternal);
  }
}

void DaskMachineAssembler::FinishUp() {
  // An even number of CF words keeps the instruction area on a 12-byte
  // boundary.
  if (numCfWords % 2 != 0) AppendCfWord(zcode::CfWord{});

  // Exec addresses counted from the start of the instruction area become
  // image addresses: the CF area takes numCfWords / 2 slots.
  const uint32_t shift = static_cast<uint32_t>(numCfWords / 2);
  for (int i = 0; i < numCfWords; ++i) {
    uint8_t* p = CfWordAt(static_cast<uint32_t>(i));
    zcode::CfWord w = zcode::CfWord::Load(p);
    if (!zcode::IsExecFamily(w.Opcode())) continue;
    w.Set(zcode::cf::kExecAddr, w.Get(zcode::cf::kExecAddr) + shift);
    w.Store(p);
  }

  _SC_HWSHADER* hw = Record();
  if (hw == nullptr) return;
  const bool pixel = IsPixelShader(compiler);
  hw->uNumInstructions = static_cast<uint32_t>(numInstWords + numCfWords);
  hw->uNumRegisters = static_cast<uint32_t>(compiler->currentCfg->GetNumTemps(0));
  hw->uMaxLoopDepth = static_cast<uint32_t>(maxLoopDepth);
  hw->uNumAluInstructions = static_cast<uint32_t>(numInstWords - numFetches);
  if (pixel) {
    hw->uNumTexFetches = static_cast<uint32_t>(numFetches);
  } else {
    hw->uNumVtxFetches = static_cast<uint32_t>(numFetches);
  }
  hw->uNumCfInstructions = static_cast<uint32_t>(numCfWords);
  hw->uNumDefBConstants = hw->numDefBConstants;
  hw->uNumDefFConstants = hw->numDefFConstants;
  hw->uNumDefIConstants = hw->numDefIConstants;
  hw->uNumAbsConstants = pixel ? reinterpret_cast<_SC_ZENTHOPSHWSHADER*>(hw)->numAbsConstants
                               : reinterpret_cast<_SC_ZENTHOVSHWSHADER*>(hw)->numAbsConstants;
}

void DaskMachineAssembler::OutputCode(unsigned int& sizeInDwords, int shaderIndex) {
  if (ShaderDoesNotFit()) compiler->Error(kResultDoesNotFit);

  const size_t cfBytes = static_cast<size_t>(numCfWords) * zcode::kCfWordBytes;
  const size_t instBytes = static_cast<size_t>(numInstWords) * zcode::kInstWordBytes;
  const size_t size = cfBytes + instBytes;
  sizeInDwords = static_cast<unsigned int>(size);
  compiler->CodeBuffer(static_cast<int>(size), shaderIndex);
  auto* out = static_cast<uint8_t*>(compiler->codeBuffers[shaderIndex]);
  if (cfBytes != 0) std::memcpy(out, cfBase, cfBytes);
  if (instBytes != 0) std::memcpy(out + cfBytes, instBase, instBytes);
  sizeInDwords = static_cast<unsigned int>(size / zcode::kInstWordBytes * 3);

  if (!IsPixelShader(compiler)) OutputPatches(static_cast<int>(cfBytes));
}

void DaskMachineAssembler::OutputPatches(int delta) {
  _SC_HWSHADER* hw = Record();
  if (hw == nullptr) return;
  auto* vs = reinterpret_cast<_SC_ZENTHOVSHWSHADER*>(hw);
  // The count is bounded by the list's room so that a count the client left
  // in the record cannot walk past it.
  const uint32_t n = vs->numVertexPatches < SC_VERTEX_PATCHES ? vs->numVertexPatches : SC_VERTEX_PATCHES;
  for (uint32_t k = 0; k < n; ++k) vs->vertexPatches[k].codeOffset += static_cast<uint32_t>(delta);
}
