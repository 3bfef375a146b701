// Uniform blocks: one block Symbol per block and function, the placement of
// the members in vec4 registers with their records for the linker and the GL
// driver, where an accessed member lies, and the size limit of a block
// without instance name.
//
// One placement routine serves the member records, the block's register
// count and the position of a single member, so the three always agree.
#include <string>

#include "translator/il_linker_records.h"
#include "translator/kyv_compiler.h"
#include "translator/type_mapping.h"

namespace {

std::string TypeName(const TType* t) {
  const TString* name = t->getTypeName();
  return name != nullptr ? std::string(name->c_str()) : std::string();
}

// Shape tests for the array strides. The range from SD_VEC3 to SD_UVEC4 also contains
// two-component shapes such as SD_IVEC2, so the wide test has to exclude them.
bool IsTwoComponent(uint32_t d) { return d == SD_VEC2 || d == SD_BVEC2 || d == SD_IVEC2 || d == SD_UVEC2; }
bool IsWideVector(uint32_t d) { return d >= SD_VEC3 && d <= SD_UVEC4 && !IsTwoComponent(d) && d != SD_VEC2; }

// The name up to the end of its first component: leading '.' and '['
// characters are kept, the component ends at the next '.' or '['. Empty when
// there is no component.
std::string FirstComponent(const std::string& name) {
  // Examples: ".light.color" gives ".light", ".a[2].b" gives ".a", and "." alone gives an empty
  // string.
  size_t i = 0;
  while (i < name.size() && (name[i] == '.' || name[i] == '[')) ++i;
  const size_t start = i;
  while (i < name.size() && name[i] != '.' && name[i] != '[') ++i;
  return i == start ? std::string() : name.substr(0, i);
}

// Reading the vertex fields is enough, since the layout gives both stages the same register and
// component.
void PlaceOf(Symbol* symbol, const ShUniformInfo& r) {
  symbol->SetUboOffset(r.vsRegister);
  symbol->SetField(r.vsComponent);
}

}  // namespace

// Hands the block's layout down to its direct members before copying the qualifiers to the Symbol.
// The matrix layout is not handed down; LayOutBlockMembers fills it in for a matrix that has none
// of its own.
void TKyvCompiler::SetUboSymbolLayout(TIntermSymbol* node, Symbol* symbol) {
  TType* type = node->getTypePointer();
  if (TTypeList* members = type->getStruct()) {
    for (TTypeLine& m : *members) {
      if (m.type != nullptr) m.type->setBlockLayoutQualifier(type->getBlockLayoutQualifier());
    }
  }
  symbol->SetLayout(static_cast<uint32_t>(type->getLayoutQualifier()));
  symbol->SetBlockLayout(static_cast<uint32_t>(type->getBlockLayoutQualifier()));
  symbol->SetMatrixLayout(static_cast<uint32_t>(type->getMatrixLayoutQualifier()));
}

// In a block without instance name the node names a member directly, so the qualifiers are taken
// from the member with the same field name. If there is no such member the Symbol keeps its
// layouts.
void TKyvCompiler::SetDefaultUboSymbolLayout(TIntermSymbol* node, Symbol* symbol) {
  const TTypeList* members = node->getTypePointer()->getBlockMembers();
  if (members == nullptr) return;
  const std::string name = node->getSymbol().c_str();
  for (const TTypeLine& m : *members) {
    if (m.type == nullptr || FieldNameOf(m.type) != name) continue;
    symbol->SetLayout(static_cast<uint32_t>(m.type->getLayoutQualifier()));
    symbol->SetBlockLayout(static_cast<uint32_t>(m.type->getBlockLayoutQualifier()));
    symbol->SetMatrixLayout(static_cast<uint32_t>(m.type->getMatrixLayoutQualifier()));
    return;
  }
}

// A function has one block Symbol for each block name. The first reference builds it with its
// records; a later one finds it by name and takes over just its position and register ID. The
// layout also places the symbol passed in when its name is that of a member.
void TKyvCompiler::AddUniformBufferSymbol(TIntermSymbol* node, Symbol* symbol, bool isDefaultBlock) {
  TType* type = node->getTypePointer();
  KyvFunction& f = *currentFunction;
  const std::string blockName = TypeName(type);
  for (Symbol* b : f.uniformBlocks) {
    if (b->GetName() != blockName) continue;
    if (const std::vector<ShUniformInfo>* records = b->GetUniformInfo()) GetUniformBufferMemberOffset(*records, symbol);
    symbol->SetILID(b->GetILID());
    return;
  }

  const TBlockLayout blockLayout = type->getBlockLayoutQualifier();
  const TMatrixLayout matrixLayout = type->getMatrixLayoutQualifier();
  auto records = std::make_shared<UniformInfoList>();
  Symbol* block = nullptr;
  if (!isDefaultBlock) {
    // The block is constructed before its register count is known. The count comes from the layout
    // below, and the completed type is then set on the block again.
    SymbolType t = GetTypeFromTType(type);
    t.flat = type->isFlat() ? 1 : 0;
    block = new Symbol(t, SF_UNIFORM_BUFFER, f.uniformBlockCount, node->isArray());
    // An array of blocks uses one number per element: with the count at 2, an array of 3 is
    // numbered from 2 and the next block gets 5.
    f.uniformBlockCount += symbol->GetIsArray() ? symbol->GetType().arraySize : 1;
    t.structRegisterCount = static_cast<uint32_t>(
        BuildUniformBufferInfo(&records->records(), type->getStruct(), symbol, blockLayout, matrixLayout));
    block->SetType(t);
  } else {
    // The component count against the limit, which is given in bytes.
    if (static_cast<int64_t>(UniformBlockSizeLimit() / 4) < type->getDefaultUboSize()) {
      // Returns before anything is created, so neither the block list nor the count changes. With
      // a limit of 16384 bytes, 4096 components still fit and 4097 are refused.
      internalError("Uniform block is too big");
      return;
    }
    // Assembled by hand, because the node's type is that of the member; the list of the whole
    // block comes from getBlockMembers.
    SymbolType t;
    t.dimension = SD_UNIFORM_BUFFER;
    t.precision = t.defaultPrecision = static_cast<uint16_t>(type->getPrecision());
    t.basicType = EbtUniformBuffer;
    t.members = type->getBlockMembers();
    t.matrixLayout = static_cast<uint32_t>(matrixLayout);
    t.blockLayout = static_cast<uint32_t>(blockLayout);
    block = new Symbol(t, SF_UNIFORM_BUFFER, f.uniformBlockCount, false);
    block->SetDefaultUbo();
    f.uniformBlockCount += 1;
    t.structRegisterCount = static_cast<uint32_t>(
        BuildUniformBufferInfo(&records->records(), type->getBlockMembers(), symbol, blockLayout, matrixLayout));
    block->SetType(t);
  }
  // This is the name later references are compared with, both here and in
  // SetUniformBufferMemberOffset.
  block->SetName(blockName);
  block->SetTypeName(blockName);
  // The compiler owns the Symbol; the function's list holds a plain pointer to it.
  Own(block);
  f.uniformBlocks.push_back(block);
  // The block and the Symbol whose reference made it share one list.
  block->ShareUniformInfo(records);
  symbol->ShareUniformInfo(records);
  block->SetBlockLayout(static_cast<uint32_t>(blockLayout));
  symbol->SetBlockLayout(static_cast<uint32_t>(blockLayout));
}

int TKyvCompiler::BuildUniformBufferInfo(std::vector<ShUniformInfo>* records, TVector<TTypeLine>* members,
                                         Symbol* symbol, TBlockLayout blockLayout, TMatrixLayout matrixLayout) {
  const unsigned long all = members != nullptr ? members->size() : 0;
  return LayOutBlockMembers(records, members, all, symbol, blockLayout, matrixLayout, nullptr);
}

// A position depends on what comes before it, so the first k + 1 members are laid out and the last
// one reports where it went. In vec3, float the member 1 is at register 0, component 3. For k past
// the end the answer is the first register after the block.
TKyvCompiler::BlockPosition TKyvCompiler::BlockMemberPosition(TVector<TTypeLine>* members, unsigned long k,
                                                              TBlockLayout blockLayout, TMatrixLayout matrixLayout) {
  BlockPosition at;
  if (members != nullptr && k < members->size()) {
    LayOutBlockMembers(nullptr, members, k + 1, nullptr, blockLayout, matrixLayout, &at);
  } else {
    at.reg = static_cast<int32_t>(LayOutBlockMembers(nullptr, members, k, nullptr, blockLayout, matrixLayout, nullptr));
  }
  return at;
}

// Walks the members in order with next, the first free register, and openRow, the register that
// can still be filled. records, symbol and last may each be null; they control what is written
// down, not where members go. Keep it that way, or the register count and the member positions
// would drift apart.
int TKyvCompiler::LayOutBlockMembers(std::vector<ShUniformInfo>* records, TVector<TTypeLine>* members,
                                     unsigned long count, Symbol* symbol, TBlockLayout blockLayout,
                                     TMatrixLayout matrixLayout, BlockPosition* last) {
  int next = 0;
  std::vector<ILPartial> openRow;
  if (members == nullptr) return next;
  const bool std140 = blockLayout == EblStd140;
  // Strides are in components: std140 gives each array element a full register, while the other
  // layouts pack scalars and pairs tightly.
  const int32_t scalarStride = std140 ? 4 : 1;
  const int32_t vec2Stride = std140 ? 4 : 2;
  const size_t n = count < members->size() ? count : members->size();
  for (size_t i = 0; i < n; ++i) {
    TType* m = (*members)[i].type;
    if (m == nullptr) continue;
    // Members of a block without instance name are known by their bare field name; others get a
    // leading dot, and name lookups depend on that form.
    const bool inDefault = m->getQualifier() == EvqUniformBlock;
    const std::string field = FieldNameOf(m);
    const bool named = symbol != nullptr && field == symbol->GetName();
    const std::string prefix = (inDefault ? "" : ".") + field;
    const bool isLast = last != nullptr && i + 1 == n;

    if (m->getStruct() != nullptr) {
      // A structure starts on a register of its own and closes the open row;
      // its members are placed from its first register with a row of their
      // own.
      std::vector<ShUniformInfo> nested;
      const unsigned long fields = m->getStruct()->size();
      // The nested members are placed relative to register 0. Their records go into a separate
      // list, which is then expanded once per array element at that element's register.
      const int size = LayOutBlockMembers(records != nullptr ? &nested : nullptr, m->getStruct(), fields, symbol,
                                          blockLayout, matrixLayout, nullptr);
      if (named) {
        symbol->SetUboOffset(next);
        symbol->SetField(0);
      }
      if (isLast) *last = {next, 0};
      const SymbolType t = GetTypeFromTType(m);
      const uint32_t elements = m->isArray() ? t.arraySize : 1;
      // Each element gets records of its own, named with its index. For a structure of 2 registers
      // and 3 elements starting at register 4, the elements begin at 4, 6 and 8, and next ends at
      // 10.
      for (uint32_t e = 0; e < elements; ++e) {
        if (records != nullptr) {
          const std::string name = m->isArray() ? prefix + "[" + std::to_string(e) + "]" : prefix;
          buildStructUniforms(*records, name.c_str(), nested, next, next, next, 0);
        }
        next += size;
      }
      if (inDefault && records != nullptr) {
        for (ShUniformInfo& r : *records) r.noPrefix = 1;
      }
      openRow.clear();
      continue;
    }

    SymbolType t = GetTypeFromTType(m);
    // A matrix without a layout takes the block's. This has to precede the register count per
    // element, which depends on the layout.
    if (t.isMatrix() && m->getMatrixLayoutQualifier() == EmlNone) t.matrixLayout = matrixLayout;
    const bool rowMajor = t.isMatrix() && t.matrixLayout == EmlRowMajor;
    const int32_t perElement = static_cast<int32_t>(t.RegistersPerElement());
    ShUniformInfo r;
    r.type = GetARBTypeFromTType(m);
    r.arraySize = static_cast<int32_t>(t.arraySize);
    r.matrixStride = t.isMatrix() ? 4 : 0;
    r.isRowMajor = rowMajor ? 1 : 0;
    r.noPrefix = inDefault ? 1 : 0;

    if (!m->isArray()) {
      next = PackStd140UniformBufferMember(r, openRow, next, t);
      r.registerCount = r.arraySize * perElement;
      // The record holds a C string, so it needs a copy that outlives the local prefix.
      r.name = ShDuplicateText(prefix.c_str());
    } else {
      const int elements = static_cast<int>(t.arraySize);
      r.isArray = 1;
      if (t.dimension == SD_SCALAR) {
        r.arrayStride = scalarStride;
      } else if (IsTwoComponent(t.dimension)) {
        r.arrayStride = vec2Stride;
      } else if (IsWideVector(t.dimension)) {
        r.arrayStride = 4;
      } else if (t.isMatrix()) {
        // Four components for each register an element takes: 12 for a matrix of 3 registers.
        r.arrayStride = 4 * perElement;
      } else {
        r.arrayStride = 1;
      }
      // An array without a known size takes no registers, gets no record and leaves the open row
      // as it is.
      if (elements <= 0) continue;
      if (std140) {
        // Every element takes whole registers.
        openRow.clear();
        r.vsRegister = r.fsRegister = next;
        // An array of 3 floats starting at register 1 takes registers 1 to 3 and next becomes 4.
        // With the row cleared, a following scalar does not use the components left in the last
        // one.
        next += elements * perElement;
      } else {
        ShUniformInfo first;
        // The elements are packed one after the other like separate members, and the position of
        // the first stands for the array. Three floats from register 5 take its components 0 to 2,
        // next becomes 6, and a following float still fits into component 3.
        next = PackStd140UniformBufferMember(first, openRow, next, t);
        r.vsRegister = r.fsRegister = first.vsRegister;
        r.vsComponent = r.fsComponent = first.vsComponent;
        ShUniformInfo later;
        // The position written to later is discarded; the calls are made to advance next and
        // openRow.
        for (int e = 1; e < elements; ++e) next = PackStd140UniformBufferMember(later, openRow, next, t);
      }
      r.registerCount = perElement;
      // The record carries the array under two names: with "[0]" as its full name, and without it
      // for lookups by the plain member name.
      r.name = ShDuplicateText((prefix + "[0]").c_str());
      r.baseName = ShDuplicateText(prefix.c_str());
    }
    if (named) PlaceOf(symbol, r);
    if (isLast) *last = {r.vsRegister, static_cast<int32_t>(r.vsComponent)};
    if (records != nullptr) records->push_back(r);
  }
  // Placement started at 0, so the first free register is also the number of registers used.
  return next;
}

// Finds a member by name and copies its place to the symbol; without a match the symbol is not
// touched. A structure has no record of its own, just those of its fields. It is matched by the
// first name component, and the first hit is the field at its start.
void TKyvCompiler::GetUniformBufferMemberOffset(const std::vector<ShUniformInfo>& records, Symbol* symbol) {
  const std::string& name = symbol->GetName();
  const bool isStruct = symbol->GetType().dimension == SD_STRUCT;
  const bool inDefault = symbol->IsDefaultUbo();
  const std::string first = FirstComponent(name);
  for (const ShUniformInfo& r : records) {
    // For an array the name without "[0]" is compared, since the symbol refers to the whole array.
    const char* text = r.isArray != 0 && r.baseName != nullptr ? r.baseName : r.name;
    const std::string key = text != nullptr ? text : "";
    bool match = false;
    if (!isStruct) {
      match = key == name;
    } else if (!inDefault) {
      // Both sides keep their leading dot, so ".s.x" is found for a symbol named ".s".
      const std::string keyFirst = FirstComponent(key);
      match = !keyFirst.empty() && !first.empty() && keyFirst == first;
    } else {
      // The first component without its leading delimiters.
      std::string keyFirst = FirstComponent(key);
      const size_t start = keyFirst.find_first_not_of(".[");
      keyFirst = start == std::string::npos ? std::string() : keyFirst.substr(start);
      match = keyFirst == name;
    }
    if (match) {
      PlaceOf(symbol, r);
      return;
    }
  }
}

// Looks in the blocks whose name is the symbol's type name and compares full record names, so an
// array member is found here with its "[0]". False means that nothing matched and the symbol keeps
// its old place.
bool TKyvCompiler::SetUniformBufferMemberOffset(Symbol* symbol) {
  bool found = false;
  for (Symbol* b : currentFunction->uniformBlocks) {
    if (b->GetName() != symbol->GetTypeName()) continue;
    const std::vector<ShUniformInfo>* records = b->GetUniformInfo();
    if (records == nullptr) continue;
    for (const ShUniformInfo& r : *records) {
      if (r.name != nullptr && symbol->GetName() == r.name) {
        PlaceOf(symbol, r);
        found = true;
        break;
      }
    }
  }
  return found;
}
