// Whole streams translated with hand-made expansion programs: the test gives
// chosen IL opcodes programs of its own (in a copy of the target's
// translation table) and may swap in a test target before the translation
// starts.
#pragma once

#include <deque>
#include <utility>

#include "backend/il/il2ir_table.h"
#include "backend/il/il_expansion_format.h"
#include "backend/target/zentho.h"
#include "driver_fixture.h"

namespace trt {

// A stream of statements, one after the other.
inline std::vector<uint32_t> Stream(std::initializer_list<std::vector<uint32_t>> parts) {
  std::vector<uint32_t> s;
  for (const auto& p : parts) s.insert(s.end(), p.begin(), p.end());
  return s;
}

// Word builders of hand-made programs.
inline uint32_t FWord(float f) { return Bits(f); }
constexpr uint32_t Ir(Op op) { return static_cast<uint32_t>(op); }

class ExpansionFixture : public DriverTest {
 protected:
  // op runs program (EXP_BEGIN and EXP_END are added) from now on.
  void UseProgram(uint32_t op, std::vector<uint32_t> words) {
    words.insert(words.begin(), EXP_BEGIN);
    words.push_back(EXP_END);
    programs_.push_back(std::move(words));
    overrides_.push_back({op, programs_.back().data()});
  }
  // Makes the target the translation runs on; unset keeps the stage's own.
  std::function<HwLimits*(Compiler*)> makeTarget;
  // Runs the stream with the programs and target in place.
  int RunPrograms(uint32_t shaderType, const std::vector<uint32_t>& statements) {
    before = [this](CFG* cfg) {
      Compiler* comp = cfg->compiler;
      const IL2IR_INST* own = comp->target->expansionTable;
      if (makeTarget) {
        // The test target shares the stage target's tables and stage values.
        HwLimits* stage = comp->target;
        HwLimits* t = makeTarget(comp);
        comp->target = stage;  // constructing a target makes it the compiler's
        ShareStageTarget(comp, t);
      }
      for (int i = 0; i < kIL2IRRecords; ++i) table_[i] = own[i];
      for (const auto& [op, words] : overrides_) {
        table_[op].program = words;
        table_[op].directive = IL2IR_EXPANSION;
      }
      comp->target->expansionTable = table_;
      if (extra) extra(cfg);
    };
    return Run(shaderType, statements);
  }
  std::function<void(CFG*)> extra;

  // The blocks of one kind, in block-list order.
  template <class T>
  std::vector<T*> Find(bool (Block::*is)() const) const {
    std::vector<T*> out;
    for (Block* b : Blocks()) {
      if ((b->*is)()) out.push_back(static_cast<T*>(b));
    }
    return out;
  }

  // The instructions of the block list from the first block after the entry.
  std::vector<IRInst*> All() const { return Body(); }

 private:
  std::deque<std::vector<uint32_t>> programs_;
  std::vector<std::pair<uint32_t, const uint32_t*>> overrides_;
  IL2IR_INST table_[kIL2IRRecords] = {};
};

// Zentho with IEEE float math.
class IEEETarget : public Zentho {
 public:
  explicit IEEETarget(Compiler* c) : Zentho(false, c) {}
  bool SupportIEEEFloatMath() override { return true; }
};
inline HwLimits* MakeIEEETarget(Compiler* c) {
  alignas(IEEETarget) static unsigned char storage[sizeof(IEEETarget)];
  return new (storage) IEEETarget(c);
}

// Zentho with a fetch that divides by the coordinate's w itself.
class ProjTexldTarget : public Zentho {
 public:
  explicit ProjTexldTarget(Compiler* c) : Zentho(false, c) {}
  bool NativeProjTexld() override { return true; }
};
inline HwLimits* MakeProjTexldTarget(Compiler* c) {
  alignas(ProjTexldTarget) static unsigned char storage[sizeof(ProjTexldTarget)];
  return new (storage) ProjTexldTarget(c);
}

}  // namespace trt
