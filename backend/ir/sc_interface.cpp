// The exported functions of the IL-level compiler interface.
#include "sc_interface.h"

#include <new>

#include "backend/ir/compiler.h"
#include "backend/ir/compiler_external.h"
#include "backend/ir/debug_dump.h"

extern "C" {

// Returns null when the client, its caps or one of the tested callbacks is missing, when
// allocation fails, or when construction does not succeed. The client's context is not tested, and
// caps is tested but not used further.
CompilerExternal* SCCreate(const _SC_SC2CLIENT_INTERFACE* client, const _SC_CLIENT2SC_CAPS* caps) {
  if (client == nullptr || caps == nullptr || client->allocate == nullptr ||
      client->free == nullptr || client->queryRegistry == nullptr || client->openFile == nullptr ||
      client->closeFile == nullptr || client->writeFile == nullptr || client->readFile == nullptr) {
    return nullptr;
  }
  // The handle lives in memory from the client's allocator, so it must go back through the
  // client's free callback and never through delete.
  void* storage = client->allocate(client->context, sizeof(CompilerExternal));
  if (storage == nullptr) return nullptr;
  auto* handle = new (storage) CompilerExternal(client);
  // No Compiler, or one that ran out of memory while it was built: whatever
  // was taken goes back as SCDestroy gives it back. A handle without target
  // (result 12) is kept.
  if (!handle->CompilerConstructionSucceeded()) {
    SCDestroy(handle);
    return nullptr;
  }
  return handle;
}

uint32_t SCDestroy(CompilerExternal* handle) {
  if (handle == nullptr) return 3;
  // ReleaseSpace has to run first, while the handle's memory is still valid. The free callback and
  // its context are also read out of the handle, so nothing may touch it after the next call.
  handle->ReleaseSpace(true);
  handle->freeCallback(handle->clientContext, handle);
  return 0;
}

// Only the handle is tested here; src and hw are passed on as they come.
uint32_t SCCompileShader(CompilerExternal* handle, const _SC_SRCSHADER* src, _SC_HWSHADER* hw) {
  if (handle == nullptr) return 3;
  return handle->CompileShader(src, hw);
}

uint32_t SCCompileVSPair(CompilerExternal* handle, const _SC_SRCSHADER* src, uint32_t mode,
                         _SC_HWSHADER* hw0, _SC_HWSHADER* hw1) {
  if (handle == nullptr) return 3;
  return handle->CompileVSPair(src, mode, hw0, hw1);
}

// Compiles nothing: the result only tells a null handle (3) from a non-null one (0).
uint32_t SCCompileShaderPair(CompilerExternal* handle) { return handle == nullptr ? 3 : 0; }

uint32_t SCMergeShaderPair(CompilerExternal* handle, const _SC_SRCSHADER* src0,
                           const _SC_SRCSHADER* src1, _SC_HWSHADER* hw) {
  if (handle == nullptr) return 3;
  return handle->MergeShaderPair(src0, src1, hw);
}

void SCDumpILShader(void* context, const uint32_t* tokens, uint32_t count, SC_PRINT_FUNC print) {
  // The dumper takes a table of callbacks, so the single one is wrapped in a local array that
  // lives only until this function returns.
  PrintCallback table[1] = {print};
  if (tokens != nullptr && count != 0) DumpILShader(context, tokens, count, table);
}

void SCDumpSrcShaderData(void* context, const _SC_SRCSHADER* src, SC_PRINT_FUNC print) {
  PrintCallback table[1] = {print};
  DumpSrcShaderData(context, src, table);
}

void SCDumpHwShader(void* context, const _SC_HWSHADER* hw, const void* code, const void* fourth,
                    SC_PRINT_FUNC print) {
  PrintCallback table[1] = {print};
  DumpHwShader(context, hw, code, fourth, table);
}

void SCDumpHwShaderData(void* context, const _SC_HWSHADER* hw, SC_PRINT_FUNC print) {
  PrintCallback table[1] = {print};
  DumpHwShaderData(context, hw, table);
}

void SCDumpHwFetchShader(void*, const _SC_HWSHADER*, SC_PRINT_FUNC) {}

void SCDumpHwShaderRaw(void*, const _SC_HWSHADER*, SC_PRINT_FUNC) {}

// Option n is bit n % 32 of word n / 32: option 50 is bit 18 of words[1]. Nothing checks n, so the
// array must hold at least n / 32 + 1 words.
bool SCGetSCOption(const uint32_t* words, uint32_t n) { return (words[n / 32] >> (n % 32)) & 1u; }

void SCSetSCOption(uint32_t* words, uint32_t n, bool on) {
  if (on) {
    words[n / 32] |= 1u << (n % 32);
  } else {
    // Clears the one bit and keeps the word's other 31 options.
    words[n / 32] &= ~(1u << (n % 32));
  }
}

void SCQueryInterface(_SC_INTERFACE_TABLE* table) {
  table->version = 0x80002;
  // The entries are untyped, so the compiler cannot catch a changed signature; callers must cast
  // each back to its exact function type.
  table->create = reinterpret_cast<void*>(&SCCreate);
  table->destroy = reinterpret_cast<void*>(&SCDestroy);
  table->compileShader = reinterpret_cast<void*>(&SCCompileShader);
  table->compileVSPair = reinterpret_cast<void*>(&SCCompileVSPair);
  table->dumpILShader = reinterpret_cast<void*>(&SCDumpILShader);
  table->dumpHwShader = reinterpret_cast<void*>(&SCDumpHwShader);
  table->setSCOption = reinterpret_cast<void*>(&SCSetSCOption);
  table->dumpHwShaderData = reinterpret_cast<void*>(&SCDumpHwShaderData);
}

uint32_t SCGetInstructionSet(uint32_t chip) { return chip == 50 ? SC_TARGET_ZENTHO : 0; }

uint32_t SCGetWavefrontSize(uint32_t) { return 0; }

uint32_t SCGetNumShaderEngine(uint32_t, uint32_t) { return 1; }

}  // extern "C"
