// One compile through the library's entry points: the smallest shader of a
// kind (its version word and the end) on Zentho, with a pass table and, when
// one is given, a table of CFG pass hooks installed for that compile only.
// Tests record what they need from inside their pass entries; hooks may put a
// test target in place after the handle is made and take it out before the
// handle goes.
#pragma once

#include <cstdint>
#include <memory>

#include "backend/ir/cfg_pass_hooks.h"
#include "backend/ir/compile_passes.h"
#include "backend/ir/compiler_external.h"
#include "il_opcodes.h"
#include "sc_interface.h"
#include "support/fake_client.h"

namespace vxtest {

struct PassTableCompile {
  bool created = false;
  uint32_t result = ~0u;     // SCCompileShader
  uint32_t destroyed = ~0u;  // SCDestroy
};

struct CompileHooks {
  void (*afterCreate)(CompilerExternal* handle) = nullptr;
  void (*beforeDestroy)(CompilerExternal* handle) = nullptr;
  // Fills in what the shader's source record offers (constants, ...).
  void (*prepareSource)(_SC_SRCSHADER* src) = nullptr;
};

inline PassTableCompile CompileEmptyShader(FakeClient& fake, uint32_t shaderType, const CompilePasses& passes,
                                           const CfgPassHooks* cfgHooks = nullptr,
                                           const CompileHooks* hooks = nullptr) {
  PassTableCompile out;
  _SC_SC2CLIENT_INTERFACE client = ClientOf(fake, SC_TARGET_ZENTHO);
  _SC_CLIENT2SC_CAPS caps = {};
  CompilerExternal* handle = SCCreate(&client, &caps);
  if (handle == nullptr) return out;
  out.created = true;
  if (hooks != nullptr && hooks->afterCreate != nullptr) hooks->afterCreate(handle);
  if (cfgHooks != nullptr) SetCfgPassHooks(cfgHooks);
  SetCompilePasses(&passes);
  const uint32_t il[3] = {1, shaderType << 16 | 0x200, IL_OP_END};
  _SC_SRCSHADER src = {};
  src.ilStream = il;
  src.ilSize = 3;
  if (hooks != nullptr && hooks->prepareSource != nullptr) hooks->prepareSource(&src);
  auto record = std::make_unique<_SC_ZENTHOVSHWSHADER>();
  out.result = SCCompileShader(handle, &src, &record->common);
  SetCompilePasses(nullptr);
  if (cfgHooks != nullptr) SetCfgPassHooks(nullptr);
  if (hooks != nullptr && hooks->beforeDestroy != nullptr) hooks->beforeDestroy(handle);
  out.destroyed = SCDestroy(handle);
  return out;
}

inline PassTableCompile CompileEmptyPixelShader(FakeClient& fake, const CompilePasses& passes,
                                                const CfgPassHooks* cfgHooks = nullptr) {
  return CompileEmptyShader(fake, IL_SHADER_PIXEL, passes, cfgHooks);
}

}  // namespace vxtest
