// The translator until it is built: a stage compiler whose translation writes
// nothing and fails, and a precision patcher that changes nothing.
#include "translator/translator.h"

namespace {

class TPendingStageCompiler : public TCompiler {
 public:
  explicit TPendingStageCompiler(EShLanguage language) : TCompiler(language, ownSink) {}
  bool compile(TIntermNode*) override {
    setValid(false);
    return false;
  }

 private:
  TInfoSink ownSink;
};

}  // namespace

TCompiler* ConstructCompiler(EShLanguage language, int /*version*/) {
  if (language != EShLangVertex && language != EShLangFragment) return nullptr;
  return new TPendingStageCompiler(language);
}

TKyvASTPatcher::TKyvASTPatcher(EShLanguage l, TInfoSink& sink, const ShCompilerOptions* o)
    : language(l), infoSink(sink), options(o) {}

void TKyvASTPatcher::TraverseNode(TIntermNode*) {}
