// A Compiler placed in the memory of a counting fake client, and a helper that
// runs code under a jump point of that Compiler.
#pragma once

#include <csetjmp>
#include <new>

#include "backend/ir/compiler.h"
#include "fake_client.h"

namespace vxtest {

// Outcome of code run under a Compiler's jump point.
struct JumpResult {
  bool jumped;  // the code failed through the Compiler's error exit
  int code;     // the Compiler's result code afterwards
};

// Runs f() with the Compiler's jump point set here. f must not keep objects with
// non-trivial destructors alive across a call that can fail.
template <class F>
JumpResult RunUnderJumpPoint(Compiler* compiler, F&& f) {
  if (setjmp(*compiler->jumpBuffer) != 0) return {true, compiler->resultCode};
  f();
  return {false, compiler->resultCode};
}

// A Compiler in client memory, as the IL-level interface builds one.
class ClientCompiler {
 public:
  ClientCompiler() = default;
  ~ClientCompiler() { Destroy(); }
  ClientCompiler(const ClientCompiler&) = delete;
  ClientCompiler& operator=(const ClientCompiler&) = delete;

  // Allocates and constructs the Compiler; null when the client could not even
  // give its storage.
  Compiler* Create() {
    void* storage = FakeClient::Allocate(client.context(), sizeof(Compiler));
    if (storage == nullptr) return nullptr;
    compiler = new (storage)
        Compiler(client.context(), &FakeClient::Allocate, &FakeClient::Free, nullptr, nullptr,
                 &FakeClient::Print, &FakeClient::OpenFile, &FakeClient::CloseFile,
                 &FakeClient::WriteFile, &FakeClient::ReadFile, &FakeClient::QueryRegistry);
    return compiler;
  }

  // Create() and, when construction left no result code, SetTarget(0) under a
  // jump point; the Compiler's result code tells how it went.
  Compiler* CreateWithTarget() {
    if (Create() == nullptr) return nullptr;
    if (compiler->resultCode == 0) {
      RunUnderJumpPoint(compiler, [this] { compiler->SetTarget(kTargetZentho); });
    }
    return compiler;
  }

  // Destroys the Compiler (ReleaseSpace(true)) and gives its storage back.
  void Destroy() {
    if (compiler == nullptr) return;
    compiler->~Compiler();
    FakeClient::Free(client.context(), compiler);
    compiler = nullptr;
  }

  FakeClient client;
  Compiler* compiler = nullptr;
};

}  // namespace vxtest
