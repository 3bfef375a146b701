// The linker object: construction, clearing, destruction and the queries the
// driver layer reads a linked program through.
#include "translator/il_linker.h"

#include <climits>
#include <cstddef>

#include "driver_settings.h"
#include "platform/pvx.h"
#include "translator/il_linker_records.h"

// The driver layer fills the link options by word position: the transform
// feedback pointers follow the sixteen words, then the later-generation word,
// the profile selector and the three register tables.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(ShLinkerOptions, maxVaryingVectors) == 12 * 4);
// Sixteen four-byte words end at byte 64, where the pointers start. The offsets 64, 72, 80 and 88
// leave eight bytes for each pointer and four for each of the two words before the tables. A
// change that moves a field stops the build here, since the driver layer fills these positions
// without going through the field names.
static_assert(offsetof(ShLinkerOptions, tfVaryings) == 64);
static_assert(offsetof(ShLinkerOptions, tfLimits) == 72);
static_assert(offsetof(ShLinkerOptions, laterGenWord) == 80);
static_assert(offsetof(ShLinkerOptions, registerTables) == 88);
#pragma GCC diagnostic pop

namespace {

// Guards the two-element per-stage arrays: the queries test the stage here before using it as an
// index, so any other stage gets their empty answer.
bool IsStage(EShLanguage stage) { return stage == EShLangVertex || stage == EShLangFragment; }

// The first record of the list with the name, or null.
template <class Record>
const Record* Find(const std::vector<Record>& records, const char* name) {
  if (name == nullptr) return nullptr;
  for (const Record& r : records) {
    if (r.name != nullptr && os_strcmp(r.name, name) == 0) return &r;
  }
  return nullptr;
}

// The common body of the list queries. It hands out a pointer into the linker's own vector, not a
// copy, so the caller must not free it, and whatever grows or clears the vector invalidates it.
template <class Record>
void Hand(std::vector<Record>& records, int& count, Record** list) {
  count = static_cast<int>(records.size());
  if (list != nullptr) *list = records.empty() ? nullptr : records.data();
}

}  // namespace

// The base constructor runs before linkerInfoSink is constructed, so the output flags can only be
// set in the body, once the sink exists.
TKyvLinker::TKyvLinker() : TLinker(linkerInfoSink) {
  linkerInfoSink.info.setOutputFlags(EString);
  linkerInfoSink.debug.setOutputFlags(EString);
}

TKyvLinker::~TKyvLinker() { clear(); }

// Runs clear() before the base destructor runs it again; the second run finds
// everything empty.
TKyvLinkerHalti::~TKyvLinkerHalti() { clear(); }

void TKyvLinker::clear() {
  for (int s = 0; s < 2; ++s) {
    objectCode[s].clear();
    uniformStoreSize[s] = 0;
    callGraph[s].clear();
    // The recorded positions index objectCode, so they must go together with it; a leftover read
    // would make PlaceUniformBlockConstants change a word of the next program.
    blockElementReads[s].clear();
    definedConstants[s].clear();
    blockConstantBase[s].clear();
  }
  uniformList.clear();
  varyingList.clear();
  attributeList.clear();
  samplerList.clear();
  uniformBufferList.clear();
  vsOutputList.clear();
  fsOutputList.clear();
}

const void* TKyvLinker::getObjectCode(EShLanguage stage) {
  if (!IsStage(stage) || objectCode[stage].empty()) return nullptr;
  return objectCode[stage].data();
}

int TKyvLinker::getObjectCodeSize(EShLanguage stage) {
  return IsStage(stage) ? static_cast<int>(objectCode[stage].size()) : 0;
}

int TKyvLinker::GetUniformOffset(const char* name, EShLanguage stage) {
  const ShUniformInfo* u = Find(uniformList, name);
  if (u == nullptr || !IsStage(stage)) return -1;
  // One record serves both stages, so the stage only chooses which of its two registers is
  // answered.
  return stage == EShLangVertex ? u->vsRegister : u->fsRegister;
}

int TKyvLinker::GetUniformType(const char* name, EShLanguage) {
  const ShUniformInfo* u = Find(uniformList, name);
  return u != nullptr ? static_cast<int>(u->type) : -1;
}

int TKyvLinker::GetAttributeOffset(const char* name, EShLanguage stage) {
  const ShAttributeInfo* a = stage == EShLangVertex ? Find(attributeList, name) : nullptr;
  return a != nullptr ? static_cast<int>(a->ilRegister) : -1;
}

int TKyvLinker::GetAttributeType(const char* name, EShLanguage stage) {
  const ShAttributeInfo* a = stage == EShLangVertex ? Find(attributeList, name) : nullptr;
  return a != nullptr ? static_cast<int>(a->type) : -1;
}

// Varyings have no answer by name: every name gives -1, and their records are read through
// GetVaryingList.
int TKyvLinker::GetVaryingOffset(const char*, EShLanguage) { return -1; }
int TKyvLinker::GetVaryingType(const char*, EShLanguage) { return -1; }

int TKyvLinker::GetUniformStoreSize(EShLanguage stage) { return IsStage(stage) ? uniformStoreSize[stage] : -1; }

void TKyvLinker::GetUniformBufferList(int& count, ShUniformBufferInfo** list) { Hand(uniformBufferList, count, list); }
void TKyvLinker::GetUniformList(int& count, ShUniformInfo** list) { Hand(uniformList, count, list); }
void TKyvLinker::GetAttributeList(int& count, ShAttributeInfo** list) { Hand(attributeList, count, list); }
void TKyvLinker::GetVaryingList(int& count, ShVaryingInfo** list) { Hand(varyingList, count, list); }
void TKyvLinker::GetSamplerList(int& count, ShSamplerInfo** list) { Hand(samplerList, count, list); }
void TKyvLinker::GetVsOutputList(int& count, ShOutputInfo** list) { Hand(vsOutputList, count, list); }
void TKyvLinker::GetFsOutputList(int& count, ShOutputInfo** list) { Hand(fsOutputList, count, list); }

void TKyvLinker::GetVaryingSizeInElements(int& count) {
  // Added up in 64 bits; the interface's count holds the sum clamped to its
  // range.
  int64_t sum = 0;
  for (const ShVaryingInfo& v : varyingList) sum += v.elementCount;
  count = sum > INT_MAX ? INT_MAX : sum < INT_MIN ? INT_MIN : static_cast<int>(sum);
}

// Numbers follow the map's name order, and each attribute reserves one id per register of every
// array element. With array size 1 and four registers per element, the first attribute gets id 1
// and the next one id 5. Null entries take no id.
bool TKyvLinker::AssignAttributeILIds(SymbolMapByName& attributes) {
  uint64_t n = 1;
  for (auto& [name, s] : attributes) {
    if (s == nullptr) continue;
    s->SetILID(static_cast<uint32_t>(n));
    n = (n + uint64_t{s->GetType().arraySize} * LayoutRegistersPerElement(s->GetType())) & 0xFFFFFFFFu;
  }
  return true;
}

// Nulling each pointer lets the map be destroyed twice without harm. A Symbol must have one owning
// map, because a copy of its pointer elsewhere is not reset.
void TKyvLinker::DestroySymbolMap(SymbolMapByName& map) {
  for (auto& [name, s] : map) {
    delete s;
    s = nullptr;
  }
}

void TKyvLinker::DestroySymbolMap(SymbolMapById& map) {
  for (auto& [key, s] : map) {
    delete s;
    s = nullptr;
  }
}
