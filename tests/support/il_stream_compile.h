// Compiles IL through SCCreate and SCCompileShader on Zentho with a pass
// table of the test's own (recording entries in place of passes), and checks
// that every allocation was freed.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "backend/ir/compile_passes.h"
#include "driver/client_constant_tables.h"
#include "il_opcodes.h"
#include "sc_interface.h"
#include "support/fake_client.h"

namespace vxtest {

// A whole stream (its own language and version tokens and END) of the given
// shader type, with `passes` installed for the compile only, into a record
// with the driver's constant tables attached; the handle must be destroyed
// cleanly. The compile's result, or all ones when no handle could be made.
inline uint32_t CompileILStream(uint32_t shaderType, const std::vector<uint32_t>& il, const CompilePasses& passes) {
  SetCompilePasses(&passes);
  FakeClient fake;
  _SC_SC2CLIENT_INTERFACE client = ClientOf(fake, SC_TARGET_ZENTHO);
  _SC_CLIENT2SC_CAPS caps = {};
  CompilerExternal* handle = SCCreate(&client, &caps);
  EXPECT_NE(handle, nullptr);
  if (handle == nullptr) {
    SetCompilePasses(nullptr);
    return ~0u;
  }
  auto vs = std::make_unique<_SC_ZENTHOVSHWSHADER>();
  auto ps = std::make_unique<_SC_ZENTHOPSHWSHADER>();
  _SC_HWSHADER* record = shaderType == IL_SHADER_PIXEL ? &ps->common : &vs->common;
  ClientConstantTables tables;
  tables.Attach(record);
  _SC_SRCSHADER src = {};
  src.ilStream = il.data();
  src.ilSize = static_cast<uint32_t>(il.size());
  const uint32_t result = SCCompileShader(handle, &src, record);
  SetCompilePasses(nullptr);
  EXPECT_EQ(SCDestroy(handle), 0u);
  EXPECT_EQ(fake.allocations(), fake.frees());
  return result;
}

// The compile's result for an IL body (between the language/version tokens
// and END) with SSA construction replaced by `buildSSA`, or all ones when no
// handle could be made.
inline uint32_t CompileILBody(uint32_t shaderType, const std::vector<uint32_t>& body, void (*buildSSA)(CFG*)) {
  CompilePasses passes = DefaultCompilePasses();
  passes.buildSSA = buildSSA;
  std::vector<uint32_t> il = {1, shaderType << 16 | 0x200};
  il.insert(il.end(), body.begin(), body.end());
  il.push_back(IL_OP_END);
  return CompileILStream(shaderType, il, passes);
}

}  // namespace vxtest
