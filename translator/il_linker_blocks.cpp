// What only the ES 3.00 link needs: the attribute-location check, the
// sampler resource declarations, and the uniform blocks (their constant-buffer
// declarations, the match of a block both stages use, and the block records
// with their member and active-member records).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "il_opcodes.h"
#include "translator/il_linker.h"
#include "translator/il_linker_records.h"

namespace {

constexpr int kAttributeSlots = 64;
// A block of each stage beyond this many is refused.
constexpr int kMaxBlocksPerStage = 12;
// Compared with >=, so the largest total that passes is 24, which is twelve blocks in each stage.
// A block that both stages use counts twice.
constexpr int kMaxBlocks = 25;

const char kNoRoom[] = "linker error: not enough room for attribute \n";
const char kSameLocation[] = "linker error: multiple attribute attempt to bind at same location \n";

// Registers of one block element: matrices by columns, or rows when
// row-major; a structure or block its stored count.
int64_t BlockRegisters(const Symbol& s) { return s.GetType().RegistersPerElement(); }

// Columns one element of the shape moves a member base by.
int64_t BlockColumns(const SymbolType& type) {
  switch (type.dimension) {
    case SD_MAT2: case SD_MAT2X2: case SD_MAT2X3: case SD_MAT2X4: return 2;
    case SD_MAT3: case SD_MAT3X2: case SD_MAT3X3: case SD_MAT3X4: return 3;
    case SD_MAT4: case SD_MAT4X2: case SD_MAT4X3: case SD_MAT4X4: return 4;
    case SD_STRUCT: case SD_UNIFORM_BUFFER: return type.structRegisterCount;
    case SD_BVEC2: case SD_BVEC3: case SD_BVEC4: return 0;
    default: return 1;
  }
}

// Callers keep the reference, so a Symbol without records needs an empty list that outlives the
// call; the static one serves them all.
const std::vector<ShUniformInfo>& MemberRecords(const Symbol& s) {
  static const std::vector<ShUniformInfo> none;
  const std::vector<ShUniformInfo>* records = s.GetUniformInfo();
  return records != nullptr ? *records : none;
}

// A missing text equals an empty one, so two unnamed members agree.
bool SameText(const char* a, const char* b) { return std::strcmp(a != nullptr ? a : "", b != nullptr ? b : "") == 0; }

// Renames a record to a text the caller holds apart from the record.
void Rename(ShUniformInfo& record, const std::string& name) {
  delete[] record.name;
  record.name = ShDuplicateText(name.c_str());
}

// Writes the message of the first difference between two declarations of
// one block and answers true; false when they agree.
bool ReportBlockMismatch(TInfoSinkBase& info, const Symbol& v, const Symbol& f) {
  if (v.GetTypeName() != f.GetTypeName()) {
    info.append("Error: Uniform block names don't match used in both VS and FS");
    return true;
  }
  if (v.GetBlockLayout() != f.GetBlockLayout()) {
    info.append("Error: Block layout qualifiers for uniform blocks of same name in VS and FS don't match");
    return true;
  }
  if (v.GetMatrixLayout() != f.GetMatrixLayout()) {
    info.append("Error: Matrix layout qualifiers for uniform blocks of same name in VS and FS don't match");
    return true;
  }
  const std::vector<ShUniformInfo>& vm = MemberRecords(v);
  const std::vector<ShUniformInfo>& fm = MemberRecords(f);
  // Has to come before the member loop, which indexes both lists by the size of the vertex list.
  if (vm.size() != fm.size()) {
    info.append("Error: Uniform block members of same block name in VS and FS, don't match in size");
    return true;
  }
  if (v.GetType().arraySize != f.GetType().arraySize) {
    info.append("Error: Uniform blocks of same block name in VS and FS, don't match in array size");
    return true;
  }
  // Members are compared by position, so the same members declared in another order are a
  // mismatch. The else-if chain reports only the first difference of the first member that
  // differs.
  for (size_t p = 0; p < vm.size(); ++p) {
    const char* before = nullptr;
    const char* after = nullptr;
    if (!SameText(vm[p].name, fm[p].name)) {
      before = "Error: Uniform Block member in VS at position";
      after = "do not match with member in FS";
    } else if (vm[p].type != fm[p].type) {
      before = "Error: Uniform Block member Data type in VS at position";
      after = "do not match with member Data type in FS";
    } else if (vm[p].isRowMajor != fm[p].isRowMajor) {
      before = "Error: Uniform Block member Layout qualifier for Matrix in VS at position";
      after = "does not match with member in FS";
    } else if (vm[p].isArray != fm[p].isArray) {
      before = "Error: Uniform Block member VS at position";
      after = "do not match (array) with same member in FS";
    } else if (vm[p].arraySize != fm[p].arraySize) {
      before = "Error: Uniform Block member VS at position";
      after = "do not match (array size) with same member in FS";
    }
    if (before != nullptr) {
      // Three pieces with nothing between them and no line end.
      info.append(before);
      // The position counts from 0 and joins the text directly: a different name in the third
      // member gives "at position2do not match with member in FS".
      info.append(std::to_string(p).c_str());
      info.append(after);
      return true;
    }
  }
  return false;
}

// Looks the key up with find, so asking for an absent block gives an empty list and does not add
// an entry to the map.
std::vector<Symbol*> MembersOf(std::map<std::string, std::vector<Symbol*>>& members, const std::string& key) {
  auto it = members.find(key);
  return it != members.end() ? it->second : std::vector<Symbol*>{};
}

}  // namespace

bool TKyvLinkerHalti::CheckAttributeList(SymbolMapByName& attributes) {
  // The table has 64 slots whatever the chip reports, so a larger limit
  // cannot reach past it.
  const int64_t limit = std::min<int64_t>(options != nullptr ? options->maxVertexAttribs : 0, kAttributeSlots);
  // A slot holds -1 while it is free and its own index once it is taken; only the difference from
  // -1 is ever tested.
  int32_t slots[kAttributeSlots];
  std::fill(std::begin(slots), std::end(slots), -1);
  if (attributes.empty()) return true;

  // Explicit locations are entered first, so that an attribute without one cannot settle on a slot
  // that a later explicit location claims.
  for (const auto& [name, a] : attributes) {
    if (a == nullptr) continue;
    const int64_t location = a->GetLocation();
    if (location < 0 || location >= kAttributeSlots) continue;
    const int64_t n = a->GetRegisterUsed();
    for (int64_t k = 0; k < n; ++k) {
      const int64_t p = location + k;
      // This test precedes the table access and keeps the index in range. With a limit of 16, an
      // attribute of four registers at location 14 takes slots 14 and 15 and fails at 16.
      if (p >= limit) {
        AppendStageError(0, kNoRoom);
        return false;
      }
      // Any shared register is a clash, not just an equal location: two registers at location 2
      // collide with an attribute at location 3.
      if (slots[p] != -1) {
        AppendStageError(0, kSameLocation);
        return false;
      }
      slots[p] = static_cast<int32_t>(p);
    }
  }

  for (const auto& [name, a] : attributes) {
    if (a == nullptr || a->GetLocation() != -1) continue;
    // Refuses before the search, because an attribute that uses no registers would otherwise fit
    // at slot 0 even with no slots available.
    if (limit < 1) {
      AppendStageError(0, kNoRoom);
      return false;
    }
    const int64_t n = a->GetRegisterUsed();
    // Tries each start in turn and takes the first run that is free throughout. With slots 0 and 2
    // taken and two registers needed, starts 0, 1 and 2 fail and the attribute gets slots 3 and 4.
    for (int64_t start = 0;; ++start) {
      bool fits = true;
      for (int64_t k = 0; k < n && fits; ++k) {
        const int64_t p = start + k;
        fits = p < limit && slots[p] == -1;
      }
      if (fits) {
        for (int64_t k = 0; k < n; ++k) slots[start + k] = static_cast<int32_t>(start + k);
        break;
      }
      // Ends the search once the next start would lie at or past the limit, since no run could
      // begin there.
      if (start > kAttributeSlots - 2 || start + 1 >= limit) {
        AppendStageError(0, kNoRoom);
        return false;
      }
    }
  }
  return true;
}

void AssignHaltiSamplerILIDs(Symbol& sampler, int firstId, std::vector<uint32_t>& declarations, int& count,
                             bool textureStages) {
  // The Symbol keeps the full id and only the tokens wrap: with first id 255 and two ids, the
  // tokens name 255 and 0.
  sampler.SetILID(static_cast<uint32_t>(firstId));
  // Texture kind, return type and slots per element.
  uint32_t kind = 0;
  uint32_t returns = 5;
  int64_t slots = 1;
  switch (sampler.GetType().dimension) {
    case SD_SAMPLER2D: case SD_SAMPLER_EXTERNAL_YUYV: case SD_SAMPLER_EXTERNAL_UYVY: case SD_SAMPLER2D_601_R2Y:
    case SD_SAMPLER2D_709_R2Y: case SD_SAMPLER2D_SHADOW:
      kind = 2;
      break;
    // Each plane takes an id of its own, so an array of two such samplers takes six consecutive
    // ids.
    case SD_SAMPLER_EXTERNAL: case SD_SAMPLER_EXTERNAL_YV12: case SD_SAMPLER2D_601_Y2R: case SD_SAMPLER2D_709_Y2R:
    case SD_SAMPLER_Y2Y:
      kind = 2;
      slots = 3;
      break;
    case SD_SAMPLER_EXTERNAL_NV21: case SD_SAMPLER_EXTERNAL_NV12TILED: case SD_SAMPLER_EXTERNAL_NV12:
      kind = 2;
      slots = 2;
      break;
    case SD_SAMPLER3D: kind = 3; break;
    case SD_SAMPLERCUBE: case SD_SAMPLERCUBE_SHADOW: kind = 4; break;
    case SD_SAMPLER2D_ARRAY: case SD_SAMPLER2D_ARRAY_SHADOW: kind = 9; break;
    case SD_ISAMPLER2D: kind = 2; returns = 3; break;
    case SD_ISAMPLER3D: kind = 3; returns = 3; break;
    case SD_ISAMPLERCUBE: kind = 4; returns = 3; break;
    case SD_ISAMPLER2D_ARRAY: kind = 9; returns = 3; break;
    case SD_USAMPLER2D: kind = 2; returns = 4; break;
    case SD_USAMPLER3D: kind = 3; returns = 4; break;
    case SD_USAMPLERCUBE: kind = 4; returns = 4; break;
    case SD_USAMPLER2D_ARRAY: kind = 9; returns = 4; break;
    // Any other dimension still takes one id per element, declared with kind 0 and return type 0.
    default: returns = 0; break;
  }
  // Multiplied in 64 bits so that a large array size cannot overflow before the count is clamped
  // to the range of int.
  const int64_t total = sampler.GetIsArray() ? slots * int64_t{sampler.GetType().arraySize} : slots;
  count = static_cast<int>(std::min<int64_t>(total, INT32_MAX));
  // The same three-bit code goes into four neighbouring fields, at bits 20, 23, 26 and 29; code 5
  // gives 0xB6D00000.
  const uint32_t returnType = returns << 20 | returns << 23 | returns << 26 | returns << 29;
  // A texture stage takes the 2D, 3D and cube kinds with normalised
  // coordinates; the others are declared without kind.
  constexpr uint32_t kNormalised = 1u << 3;
  // Kind 2 becomes 10 with the coordinate bit set, while the array kind 9 lies outside the range
  // and becomes 0.
  const uint32_t stageKind = kind >= 1 && kind <= 4 ? kind | kNormalised : 0;
  for (int64_t i = 0; i < count; ++i) {
    const uint32_t id = static_cast<uint32_t>(int64_t{firstId} + i) & 0xFFu;
    if (textureStages) {
      declarations.push_back(static_cast<uint32_t>(IL_OP_DCLPT) | id << 16 | stageKind << 24);
      continue;
    }
    declarations.push_back(static_cast<uint32_t>(IL_OP_RESOURCE) | id << 16 | kind << 24);
    declarations.push_back(returnType);
  }
}

void TKyvLinkerHalti::AddUniformBufferDeclaration(const SymbolMapByName* uniformBlocks,
                                                  std::vector<Symbol*>* translatorSymbols,
                                                  std::vector<uint32_t>* declarations,
                                                  std::map<std::string, std::vector<Symbol*>>* blockMembers) {
  for (int s = 0; s < 2; ++s) {
    for (const auto& [key, block] : uniformBlocks[s]) {
      // The index operator creates the entry, so every block key has a member list, if only an
      // empty one. Clearing it drops members left by an earlier call.
      std::vector<Symbol*>& members = blockMembers[s][key];
      members.clear();
      for (Symbol* m : translatorSymbols[s]) {
        // A member Symbol belongs to the block whose map key equals the Symbol's type name.
        if (m != nullptr && m->GetFreq() == SF_UNIFORM_BUFFER && m->GetTypeName() == key) members.push_back(m);
      }
      // Comes after the member collection, so a null block still gets its member list but no
      // declaration.
      if (block == nullptr) continue;
      const int64_t arraySize = block->GetType().arraySize;
      const int64_t total = arraySize * BlockRegisters(*block);
      auto declare = [&](int64_t reg, int64_t registers) {
        const uint32_t token = IL_REGTYPE_BUFF << 16 | 1u << 27 | (static_cast<uint32_t>(reg) & 0xFFFFu);
        declarations[s].insert(declarations[s].end(), {IL_OP_DCLCB, token, static_cast<uint32_t>(registers)});
      };
      // Each element of a block array is a constant buffer of its own, numbered on from the
      // block's id: id 2 with three elements of four registers declares buffers 2, 3 and 4 with
      // four registers each. A default block that is an array stays one buffer holding all its
      // registers.
      if (block->GetIsArray() && !block->IsDefaultUbo()) {
        for (int64_t i = 0; i < arraySize; ++i) declare(int64_t{block->GetILID()} + i, total / arraySize);
      } else {
        declare(block->GetILID(), total);
      }
    }
  }
}

// Needs the assembled code of both stages, with its recorded reads and literal registers. It adds
// to the element words in place, so it must run once per link; a second run would move the same
// words twice.
void TKyvLinkerHalti::PlaceUniformBlockConstants(const SymbolMapByName* uniformBlocks,
                                                 const int32_t* uniformRegisters) {
  for (int s = 0; s < 2; ++s) {
    blockConstantBase[s].clear();
    // Registers already taken: the uniforms below `first`, the literal
    // definitions, then each block placed.
    const int64_t first = std::max<int32_t>(uniformRegisters[s], 0);
    std::vector<std::pair<int64_t, int64_t>> taken;  // [begin, end)
    // Each literal register becomes an interval of length one, so literals and placed blocks go
    // through the same overlap test.
    for (uint32_t reg : definedConstants[s]) taken.push_back({reg, int64_t{reg} + 1});
    // Ordering by constant-buffer number, not by name, fixes which block gets the lower registers.
    // Of two blocks with the same number, emplace keeps the first.
    std::map<int64_t, const Symbol*> byBuffer;
    for (const auto& [key, block] : uniformBlocks[s]) {
      if (block != nullptr) byBuffer.emplace(int64_t{block->GetILID()}, block);
    }
    // Starts from the current store size, so placing blocks can only raise the store, even when a
    // block fits in a gap below its end.
    int64_t end = uniformStoreSize[s];
    for (const auto& [buffer, block] : byBuffer) {
      const bool elements = block->GetIsArray() && !block->IsDefaultUbo();
      // A default block that is an array counts as one element whose size covers the whole array,
      // matching its single constant-buffer declaration.
      const int64_t count = elements ? std::max<int64_t>(block->GetType().arraySize, 0) : 1;
      const int64_t perElement = elements ? BlockRegisters(*block) : int64_t{block->GetType().arraySize} * BlockRegisters(*block);
      const int64_t size = count * perElement;
      // The lowest run of `size` registers from `first` that overlaps
      // nothing taken.
      int64_t base = first;
      // The intervals are unsorted, so a move can run into one already passed, and the scan
      // repeats until a full pass moves nothing. With first 8, size 4 and [12,13), [10,11) taken,
      // the first pass moves the base to 11, the second to 13, and the third confirms registers 13
      // to 16.
      for (bool moved = true; moved;) {
        moved = false;
        for (const auto& [b, e] : taken) {
          if (b < base + size && base < e) {
            base = e;
            moved = true;
          }
        }
      }
      taken.push_back({base, base + size});
      end = std::max(end, base + size);
      for (int64_t i = 0; i < count; ++i) {
        const int64_t number = buffer + i;
        // The map is keyed by 32-bit numbers, so a buffer number outside that range is passed over
        // before the casts can change it.
        if (number < INT32_MIN || number > INT32_MAX) continue;
        blockConstantBase[s][static_cast<int32_t>(number)] = static_cast<int32_t>(base + i * perElement);
      }
    }
    // Each element word moves on from the block element's first register;
    // a word whose block has no place, or whose constant would not fit the
    // word, names no constant register (the back end refuses it).
    for (const BlockElementRead& read : blockElementReads[s]) {
      // A position past the end of the stage's code names no word to change.
      if (read.position >= objectCode[s].size()) continue;
      uint32_t& word = objectCode[s][read.position];
      auto it = blockConstantBase[s].find(static_cast<int32_t>(read.buffer));
      // The word holds the element relative to its block: element 5 of a block placed at register
      // 20 becomes constant 25. The sum is formed in 64 bits so that the range test below sees an
      // overflow.
      const int64_t moved = it != blockConstantBase[s].end() ? int64_t{word} + it->second : int64_t{0xFFFFFFFFu};
      word = moved > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(moved);
    }
    uniformStoreSize[s] = static_cast<int32_t>(std::min<int64_t>(end, INT32_MAX));
  }
}

int32_t TKyvLinkerHalti::BlockRegister(int stage, int32_t n) const {
  if (stage < 0 || stage > 1) return n;
  auto it = blockConstantBase[stage].find(n);
  return it != blockConstantBase[stage].end() ? it->second : n;
}

// Reads the registers that PlaceUniformBlockConstants assigned, so that must have run before;
// otherwise the records would carry constant-buffer numbers.
bool TKyvLinkerHalti::CreateUniformBufferList(SymbolMapByName& vertexBlocks, SymbolMapByName& fragmentBlocks,
                                              std::map<std::string, std::vector<Symbol*>>& vertexBlockMembers,
                                              std::map<std::string, std::vector<Symbol*>>& fragmentBlockMembers) {
  // The union of both stages' names, so a block that both use is visited once and gets one set of
  // records.
  hvk_set keys;
  for (const auto& entry : vertexBlocks) keys.insert(entry.first);
  for (const auto& entry : fragmentBlocks) keys.insert(entry.first);
  if (keys.size() == 0) return true;
  TInfoSinkBase& info = getInfoSink().info;

  int vc = 0;
  int fc = 0;
  int highest = 0;
  for (const std::string& key : keys.names()) {
    auto vi = vertexBlocks.find(key);
    auto fi = fragmentBlocks.find(key);
    Symbol* v = vi != vertexBlocks.end() ? vi->second : nullptr;
    Symbol* f = fi != fragmentBlocks.end() ? fi->second : nullptr;
    if (vi != vertexBlocks.end()) ++vc;
    if (fi != fragmentBlocks.end()) ++fc;
    // The value -1 marks a stage without the block and is carried through to the record's register
    // for that stage.
    int32_t vertexBase = v != nullptr ? static_cast<int32_t>(v->GetILID()) : -1;
    int32_t fragmentBase = f != nullptr ? static_cast<int32_t>(f->GetILID()) : -1;
    int64_t vertexMemberBase = v != nullptr ? 0 : -1;
    int64_t fragmentMemberBase = f != nullptr ? 0 : -1;
    const std::vector<Symbol*> vertexMembers = MembersOf(vertexBlockMembers, key);
    const std::vector<Symbol*> fragmentMembers = MembersOf(fragmentBlockMembers, key);

    // The counts grow block by block, so the limit is found only when the block that exceeds it is
    // reached; the records of earlier blocks are already in the list by then.
    if (vc > kMaxBlocksPerStage || fc > kMaxBlocksPerStage || vc + fc >= kMaxBlocks) {
      info.append("Error: Exceeded the limit of Uniform Blocks defined in the shader");
      return false;
    }
    if (v != nullptr && f != nullptr && ReportBlockMismatch(info, *v, *f)) return false;
    // Where both stages have the block their declarations have just been found alike, so the
    // fragment one stands for both.
    Symbol* b = f != nullptr ? f : v;
    if (b == nullptr) continue;

    const SymbolType& type = b->GetType();
    const std::string blockName = b->GetTypeName();
    const std::vector<ShUniformInfo>& records = MemberRecords(*b);
    // With layout code 1 or 3 every member counts as active; with any other code only the members
    // that a stage's Symbols name.
    const bool allActive = b->GetBlockLayout() == 1 || b->GetBlockLayout() == 3;
    const int64_t registers = int64_t{type.arraySize} * BlockRegisters(*b);
    auto finish = [&](ShUniformBufferInfo& r) {
      // The counts are taken from the finished lists, so this must run after both are filled and
      // just before the record is copied into uniformBufferList.
      r.memberCount = static_cast<int32_t>(r.members.size());
      r.activeMemberCount = static_cast<int32_t>(r.activeMembers.size());
      r.usedInVertex = v != nullptr ? 1 : 0;
      r.usedInFragment = f != nullptr ? 1 : 0;
      uniformBufferList.push_back(r);
    };
    auto base = [](int64_t b) { return static_cast<int>(b); };

    if (!b->GetIsArray()) {
      ShUniformBufferInfo r;
      r.name = ShDuplicateText(blockName.c_str());
      r.vsRegister = vertexBase == -1 ? -1 : BlockRegister(0, vertexBase);
      r.fsRegister = fragmentBase == -1 ? -1 : BlockRegister(1, fragmentBase);
      // Sizes are in components, four to a register: a block of three registers has element size
      // 12.
      r.elementSize = static_cast<int32_t>(registers * 4);
      r.elementCount = type.arraySize;
      r.usedElementMask = 0;
      // The value returned here is passed to the next call, across blocks and array elements
      // alike, so the member records depend on the order in which the blocks are built.
      highest = buildStructUniforms(r.members, blockName.c_str(), records, highest, base(vertexMemberBase),
                                    base(fragmentMemberBase), 0);
      if (allActive) {
        r.activeMembers = r.members;
      } else {
        buildActiveUniforms(r.activeMembers, r.members, vertexMembers, fragmentMembers, -1);
      }
      finish(r);
      continue;
    }

    uint32_t mask = 0;
    std::vector<int>& used = b->GetArrayElementsUsed();
    // Sets one bit per used element, modulo 32: elements 0 and 2 give 5, and element 33 sets bit
    // 1.
    for (int k : used) mask |= 1u << (static_cast<uint32_t>(k) & 31u);
    // Records run up to the highest element used, including unused ones below it: of four declared
    // elements with 2 as the highest used, three get records. When no use is recorded, all
    // declared elements do.
    const int64_t elementCount = used.empty() ? int64_t{type.arraySize} : int64_t{b->GetMaxArrayElementUsed()} + 1;
    // Components of one element: the element's own registers, also when
    // fewer elements than declared are used.
    const int64_t elementSize = elementCount == 0 ? 0 : BlockRegisters(*b) * 4;
    for (int64_t i = 0; i < elementCount; ++i) {
      ShUniformBufferInfo r;
      const std::string elementName = ElementName(blockName, i);
      r.name = ShDuplicateText(elementName.c_str());
      r.baseName = ShDuplicateText(blockName.c_str());
      r.elementSize = static_cast<int32_t>(elementSize);
      r.elementCount = static_cast<uint32_t>(elementCount);
      if (allActive) {
        highest = buildStructUniforms(r.members, blockName.c_str(), records, highest, base(vertexMemberBase),
                                      base(fragmentMemberBase), mask);
        r.activeMembers = r.members;
      } else {
        // The members carry the indexed block name here because buildActiveUniforms looks for
        // names such as "Block[1].color"; the branch above does no such matching and uses the
        // plain block name.
        highest = buildStructUniforms(r.members, elementName.c_str(), records, highest, base(vertexMemberBase),
                                      base(fragmentMemberBase), mask);
        buildActiveUniforms(r.activeMembers, r.members, vertexMembers, fragmentMembers, static_cast<int>(i));
      }
      // Stepped after the members are built, so they see the mask before the step while the record
      // keeps the one after it.
      mask = NextElementMask(mask);
      r.usedElementMask = mask;
      // Element i has constant-buffer number base plus i, the same numbering under which
      // PlaceUniformBlockConstants stored its register.
      r.vsRegister = vertexBase == -1 ? -1 : BlockRegister(0, static_cast<int32_t>(int64_t{vertexBase} + i));
      r.fsRegister = fragmentBase == -1 ? -1 : BlockRegister(1, static_cast<int32_t>(int64_t{fragmentBase} + i));
      // A base of -1 means the stage lacks the block and must stay -1, so only a real base moves
      // on.
      if (vertexMemberBase != -1) vertexMemberBase += BlockColumns(type);
      if (fragmentMemberBase != -1) fragmentMemberBase += BlockColumns(type);
      finish(r);
    }
  }
  return true;
}

// Tests every member record against every member Symbol of both stages. The map merges a member
// that both stages use into one record and puts the result in name order; members that no Symbol
// names are dropped.
void buildActiveUniforms(std::vector<ShUniformInfo>& active, std::vector<ShUniformInfo>& members,
                         std::vector<Symbol*> vertexMembers, std::vector<Symbol*> fragmentMembers, int element) {
  std::map<std::string, ShUniformInfo> activeMap;
  for (const ShUniformInfo& m : members) {
    for (Symbol* s : vertexMembers) processActiveUniform(activeMap, m, s, element);
    for (Symbol* s : fragmentMembers) processActiveUniform(activeMap, m, s, element);
  }
  for (const auto& [name, record] : activeMap) active.push_back(record);
}

void processActiveUniform(std::map<std::string, ShUniformInfo>& activeMap, const ShUniformInfo& member,
                          Symbol* memberSymbol, int element) {
  if (memberSymbol == nullptr) return;
  const std::string& name = memberSymbol->GetName();
  const std::string memberName = member.name != nullptr ? member.name : "";
  std::vector<int>& used = memberSymbol->GetArrayElementsUsed();

  // Members of a default block are matched by their plain names, with no block name in front.
  if (memberSymbol->IsDefaultUbo()) {
    if (!memberSymbol->GetIsArray()) {
      if (member.name != nullptr && memberName == name) activeMap[name] = member;
      return;
    }
    if (member.baseName == nullptr || name != member.baseName) return;
    // The array is reported only up to its highest element used, and the larger of the stages
    // wins: a highest element of 2 in one stage gives 3, and 4 in the other raises it to 5.
    const int32_t n = used.empty() ? 0 : memberSymbol->GetMaxArrayElementUsed() + 1;
    auto it = activeMap.find(name);
    if (it != activeMap.end()) {
      it->second.arraySize = std::max(it->second.arraySize, n);
    } else {
      ShUniformInfo& entry = activeMap[name];
      entry = member;
      entry.arraySize = n;
    }
    return;
  }

  const size_t dot = name.find('.');
  if (dot == std::string::npos) return;
  // The text before the first dot is replaced by the block's type name. For Symbol "inst.color" of
  // block "Block" and element 1, q is "Block[1].color", which the record must match, and p is
  // "Block.color", the name it is reported under.
  const std::string rest = name.substr(dot);
  const std::string& blockName = memberSymbol->GetTypeName();
  const std::string q = (element >= 0 ? ElementName(blockName, element) : blockName) + rest;
  const std::string p = blockName + rest;

  if (!memberSymbol->GetIsArray()) {
    if (member.name == nullptr || memberName != q) return;
    // For an element of a block array the copy in the map is renamed to the form without the
    // index; the caller's member record keeps its own name.
    if (element >= 0) {
      ShUniformInfo& entry = activeMap[p];
      entry = member;
      Rename(entry, p);
    } else {
      activeMap[q] = member;
    }
    return;
  }
  bool named = false;
  for (size_t j = 0; j < used.size() && !named; ++j) named = member.name != nullptr && memberName == ElementName(q, static_cast<int64_t>(j));
  // The base name has to match as well, which ties the record to this array and not just to a name
  // of the same form.
  if (!named || member.baseName == nullptr || q != member.baseName) return;
  if (element >= 0) {
    // An array member of a block array is entered and renamed under its first element without the
    // block index, such as "Block.weights[0]".
    const std::string key = p + "[0]";
    ShUniformInfo& entry = activeMap[key];
    entry = member;
    Rename(entry, key);
  } else {
    activeMap[q] = member;
  }
}
