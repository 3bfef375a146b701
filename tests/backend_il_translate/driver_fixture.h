// Runs a whole hand-built stream through the IL translation at its place in
// the landed initial input and stops the sequence right after it, so that a
// test reads the CFG as the translation left it.
#pragma once

#include "backend/il/il2ir_state.h"
#include "translate_fixture.h"

namespace trt {

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    client_ = vxtest::ClientOf(fake_, SC_TARGET_ZENTHO);
    handle = SCCreate(&client_, &caps_);
    ASSERT_NE(handle, nullptr);
    c = handle->compiler;
    for (auto& s : handle->srcShaders) s = &src_;
    for (auto& h : handle->hwShaders) h = &vs_->common;
    handle->hwShaders[kSlotPixel] = &ps_->common;
    c->hwShaders[0] = &vs_->common;
    c->handle = handle;
    passes_ = DefaultCfgPassHooks();
    passes_.il2ir = [](CFG* cfg, ILInstIterator& it) {
      RunIL2IR(cfg, it);
      cfg->compiler->FailWithoutRetry(kCaseDone);
    };
    SetCfgPassHooks(&passes_);
  }
  void TearDown() override {
    SetCfgPassHooks(nullptr);
    c->currentCfg = nullptr;
    c->handle = nullptr;
    c->hwShaders[0] = c->hwShaders[1] = nullptr;
    SCDestroy(handle);
  }

  // kCaseDone when the translation finished, else its result code.
  int Run(uint32_t shaderType, const std::vector<uint32_t>& statements, bool inlineCalls = true) {
    std::vector<uint32_t> s = {kLangGL, Version(shaderType)};
    s.insert(s.end(), statements.begin(), statements.end());
    s.push_back(OpTok(IL_OP_END));
    copy_.reset(new uint32_t[s.size()]);
    std::memcpy(copy_.get(), s.data(), s.size() * 4);
    inline_ = inlineCalls;
    return RunRaw(static_cast<uint32_t>(s.size()));
  }

  // The instructions of every block between the entry and the exit block.
  std::vector<IRInst*> Body() const {
    std::vector<IRInst*> out;
    for (DListNode* n = cfg->entryBlock->Next(); n != nullptr && n != cfg->exitBlock; n = n->Next()) {
      for (IRInst* i : BlockInsts(static_cast<Block*>(n))) out.push_back(i);
    }
    return out;
  }
  std::vector<Block*> Blocks() const {
    std::vector<Block*> out;
    for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) out.push_back(static_cast<Block*>(n));
    return out;
  }

  vxtest::FakeClient fake_;
  _SC_SC2CLIENT_INTERFACE client_ = {};
  _SC_CLIENT2SC_CAPS caps_ = {};
  CompilerExternal* handle = nullptr;
  Compiler* c = nullptr;
  CFG* cfg = nullptr;
  // Set before Run: called on the CFG before the initial input starts.
  std::function<void(CFG*)> before;
  // Set before Run: the second stream of a merged pair (whole, with its
  // language, version and END tokens); empty for a single stream.
  std::vector<uint32_t> second;

 private:
  int RunRaw(uint32_t n) {
    if (setjmp(*c->jumpBuffer) != 0) return c->resultCode;
    c->MakeAp(Compiler::kIRArena);
    c->MakeAp(Compiler::kScratchArena);
    c->InitOpcodeInfoTable();
    c->InitContextPerShader();
    c->retry.inlineCalls = inline_ ? 1 : 0;
    cfg = new (c->arenas[Compiler::kIRArena]) CFG(c);
    c->currentCfg = cfg;
    ILInstIterator* it = new (c->arenas[Compiler::kScratchArena]) ILInstIterator(copy_.get(), n, c);
    if (!second.empty()) it->AppendSecondStream(second.data(), static_cast<uint32_t>(second.size()));
    c->target->ReInit(c);
    if (before) before(cfg);
    cfg->InitialInput(*it);
    return 0;
  }

  _SC_SRCSHADER src_ = {};
  std::unique_ptr<_SC_ZENTHOVSHWSHADER> vs_ = std::make_unique<_SC_ZENTHOVSHWSHADER>();
  std::unique_ptr<_SC_ZENTHOPSHWSHADER> ps_ = std::make_unique<_SC_ZENTHOPSHWSHADER>();
  CfgPassHooks passes_{};
  std::unique_ptr<uint32_t[]> copy_;
  bool inline_ = true;
};

}  // namespace trt
