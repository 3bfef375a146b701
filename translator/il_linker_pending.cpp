// The IL linker until it is built: every link fails and every query finds
// nothing.
#include "translator/il_linker.h"

bool TKyvLinker::link(TVector<TCompiler*>&, ShLinkerOptions&) { return false; }
bool TKyvLinkerHalti::link(TVector<TCompiler*>&, ShLinkerOptions&) { return false; }
const void* TKyvLinker::getObjectCode(EShLanguage) { return nullptr; }
int TKyvLinker::getObjectCodeSize(EShLanguage) { return 0; }
int TKyvLinker::GetUniformOffset(const char*, EShLanguage) { return 0; }
int TKyvLinker::GetUniformType(const char*, EShLanguage) { return 0; }
int TKyvLinker::GetAttributeOffset(const char*, EShLanguage) { return 0; }
int TKyvLinker::GetAttributeType(const char*, EShLanguage) { return 0; }
int TKyvLinker::GetVaryingOffset(const char*, EShLanguage) { return 0; }
int TKyvLinker::GetVaryingType(const char*, EShLanguage) { return 0; }
int TKyvLinker::GetUniformStoreSize(EShLanguage) { return 0; }
void TKyvLinker::GetVaryingSizeInElements(int& count) { count = 0; }

namespace {
template <class T>
void NoRecords(int& count, T** list) {
  count = 0;
  if (list != nullptr) *list = nullptr;
}
}  // namespace

void TKyvLinker::GetUniformBufferList(int& count, ShUniformBufferInfo** list) { NoRecords(count, list); }
void TKyvLinker::GetUniformList(int& count, ShUniformInfo** list) { NoRecords(count, list); }
void TKyvLinker::GetAttributeList(int& count, ShAttributeInfo** list) { NoRecords(count, list); }
void TKyvLinker::GetVaryingList(int& count, ShVaryingInfo** list) { NoRecords(count, list); }
void TKyvLinker::GetSamplerList(int& count, ShSamplerInfo** list) { NoRecords(count, list); }
void TKyvLinker::GetVsOutputList(int& count, ShOutputInfo** list) { NoRecords(count, list); }
void TKyvLinker::GetFsOutputList(int& count, ShOutputInfo** list) { NoRecords(count, list); }
