// The cross-stage uniform check and the record lists of a linked program:
// attributes, uniforms (one record per array element and structure member,
// the way the application sees them), samplers with their external-image
// plane assignment, vertex output rows and fragment colour outputs with their
// draw buffers; and the ES 1.00 sampler declarations.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "il_opcodes.h"
#include "translator/il_linker.h"
#include "translator/il_linker_records.h"

// A 64-bit number takes at most 20 characters, so with brackets and terminator 23 of the 32 bytes
// are used and no index is cut short.
std::string ElementName(const std::string& name, int64_t element) {
  char index[32];
  std::snprintf(index, sizeof index, "[%lld]", static_cast<long long>(element));
  return name + index;
}

// The shift moves bit 31 into bit 30, so the first mask clears that place and the second puts bit
// 31 back: 0x80000005 becomes 0x80000002.
uint32_t NextElementMask(uint32_t mask) { return ((mask >> 1) & 0x3FFFFFFFu) | (mask & 0x80000000u); }

namespace {

// The elements a uniform's records cover and their used mask: an array with
// recorded elements runs to its highest used one, any other symbol to its
// declared size with no mask.
void ElementsAndMask(Symbol* s, int64_t& count, uint32_t& mask) {
  mask = 0;
  count = s->GetType().arraySize;
  if (!s->GetIsArray()) return;
  const std::vector<int>& used = s->GetArrayElementsUsed();
  if (used.empty()) return;
  // Elements 0, 2 and 5 give mask 0x25 and a count of 6. The mask holds 32 elements, so element 32
  // shares bit 0 with element 0; the count still runs to the true highest element.
  for (int e : used) mask |= 1u << (static_cast<uint32_t>(e) & 31u);
  count = int64_t{s->GetMaxArrayElementUsed()} + 1;
}

// A stage that lacks the symbol reads as -1, which Advance and buildStructUniforms pass on instead
// of adding an offset to it.
int32_t Register(const Symbol* s) { return s != nullptr ? static_cast<int32_t>(s->GetILID()) : -1; }
uint32_t Component(const Symbol* s) { return s != nullptr ? s->GetField() : 0u; }
int32_t Advance(int32_t reg, int64_t by) { return reg == -1 ? -1 : static_cast<int32_t>(reg + by); }

void AppendMessage(TInfoSinkBase& sink, const char* before, const std::string& name, const char* after) {
  sink.append(before);
  sink.append(name.c_str());
  sink.append(after);
}

// The names of both stages' maps, sorted and without repeats.
hvk_set NamesOf(const SymbolMapByName& vertex, const SymbolMapByName& fragment) {
  // A name whose entry is null is listed too, so callers must test what Find returns. The sorted
  // order becomes the order of the messages and records built from it.
  hvk_set names;
  for (const auto& entry : vertex) names.insert(entry.first);
  for (const auto& entry : fragment) names.insert(entry.first);
  return names;
}

// Answers null both for an absent name and for a null entry, so one test at the caller covers the
// two.
Symbol* Find(SymbolMapByName& map, const std::string& name) {
  auto it = map.find(name);
  return it != map.end() ? it->second : nullptr;
}

// The elements the other list holds and this one lacks, appended in the
// other's order.
void AddMissingElements(Symbol* to, Symbol* from) {
  const std::vector<int> others = from->GetArrayElementsUsed();
  for (int e : others) {
    if (!to->hasArrayElement(e)) to->AddArrayElementUsed(e);
  }
}

// The draw buffers of CreateOutputList: entry k holds k while buffer k is
// free and all ones once it is taken.
struct DrawBuffers {
  int32_t entry[8];
  int32_t maximum;
  // The clamp keeps maximum within the eight entries whatever the option holds. Taken and Take
  // index without a check of their own, so Fits has to hold for a buffer before either is called.
  explicit DrawBuffers(int32_t max) : maximum(std::clamp(max, 0, 8)) {
    for (int32_t k = 0; k < 8; ++k) entry[k] = k;
  }
  bool Fits(int64_t k) const { return k >= 0 && k < maximum; }
  bool Taken(int64_t k) const { return entry[k] == -1; }
  void Take(int64_t k) { entry[k] = -1; }
  int32_t LowestFree() const {
    for (int32_t k = 0; k < maximum; ++k) {
      if (!Taken(k)) return k;
    }
    return -1;
  }
};

}  // namespace

// Member registers count from the start of one structure element and the bases move them into
// place: register 2 with base 10 becomes 12, and if that is the largest the answer is 13. Members
// of one call share usedMask, since it speaks of the enclosing array's elements and not of the
// member's own.
int buildStructUniforms(std::vector<ShUniformInfo>& out, const char* prefix, const std::vector<ShUniformInfo>& members,
                        int highest, int vertexBase, int fragmentBase, unsigned usedMask) {
  const std::string before = prefix != nullptr ? prefix : "";
  int64_t top = highest;
  for (const ShUniformInfo& m : members) {
    ShUniformInfo r;
    const std::string name = m.name != nullptr ? m.name : "";
    // Nothing is put between prefix and member name, so any separator must already be part of one
    // of them. The record owns the duplicated text and frees it in its destructor.
    r.name = ShDuplicateText((m.noPrefix == 1 ? name : before + name).c_str());
    if (m.baseName != nullptr) {
      const std::string base = m.baseName;
      r.baseName = ShDuplicateText((m.noPrefix == 1 ? base : before + base).c_str());
    }
    r.type = m.type;
    r.isArray = m.isArray;
    r.arraySize = m.arraySize;
    r.registerCount = m.registerCount;
    r.arrayLength = m.arraySize;
    // The absent stage is tested before the sum, as a member offset added to -1 would give a
    // number that passes for a real register.
    r.vsRegister = vertexBase == -1 ? -1 : static_cast<int32_t>(int64_t{m.vsRegister} + vertexBase);
    r.vsComponent = m.vsComponent;
    r.fsRegister = fragmentBase == -1 ? -1 : static_cast<int32_t>(int64_t{m.fsRegister} + fragmentBase);
    r.fsComponent = m.fsComponent;
    r.usedElementMask = usedMask;
    r.blockIndex = -1;
    r.arrayStride = m.arrayStride;
    r.matrixStride = m.matrixStride;
    r.isRowMajor = m.isRowMajor;
    r.noPrefix = m.noPrefix;
    r.precision = m.precision;
    top = std::max<int64_t>({top, r.vsRegister, r.fsRegister});
    out.push_back(r);
  }
  return static_cast<int>(top + 1);
}

int CompareUniforms(const void* a, const void* b) {
  // A null name compares as an empty one and so sorts before the named records.
  const char* x = static_cast<const ShUniformInfo*>(a)->name;
  const char* y = static_cast<const ShUniformInfo*>(b)->name;
  return std::strcmp(x != nullptr ? x : "", y != nullptr ? y : "");
}

// Accepts the same values as the nonzero entries of the table behind SamplerGLType. A type added
// there must be added here as well, or CreateUniformList would report such structure members as
// plain uniforms.
int checkSamplerType(uint32_t type) {
  switch (type) {
    case 0x8B5E: case 0x8B5F: case 0x8B60: case 0x8B62: case 0x8D66: case 0x8DC1: case 0x8DC4: case 0x8DC5:
    case 0x8DCA: case 0x8DCB: case 0x8DCC: case 0x8DCF: case 0x8DD2: case 0x8DD3: case 0x8DD4: case 0x8DD7:
    case 0x8FBA:
      return 1;
    default:
      return (type >= 0x8BCD && type <= 0x8BD1) || (type >= 0x8BE3 && type <= 0x8BE7) ? 1 : 0;
  }
}

// Compares the uniforms both stages declare; a name found in one stage alone cannot conflict. A
// mismatch does not end the loop, so one call can report several errors, even several for one
// uniform, and the answer is false after the first of them.
bool TKyvLinker::CheckUniformMatch(SymbolMapByName& vertexUniforms, SymbolMapByName& fragmentUniforms) {
  TInfoSinkBase& sink = getInfoSink().info;
  bool result = true;
  const hvk_set names = NamesOf(vertexUniforms, fragmentUniforms);
  for (const std::string& name : names.names()) {
    Symbol* v = Find(vertexUniforms, name);
    Symbol* f = Find(fragmentUniforms, name);
    if (v == nullptr || f == nullptr) continue;
    const SymbolType& vt = v->GetType();
    const SymbolType& ft = f->GetType();
    auto fail = [&](const char* before, const char* after) {
      AppendMessage(sink, before, name, after);
      result = false;
    };
    const char* precisionText = " defined with different precision in vertex and fragment shaders.\n";
    if (vt.dimension == SD_STRUCT && ft.dimension == SD_STRUCT) {
      // The sizes are compared first because the loop below uses one index for both member lists.
      if (vt.memberTypes.size() != ft.memberTypes.size()) {
        fail("Error: uniform structures for ", " do not match in vertex and fragment shaders.\n");
      } else {
        for (size_t k = 0; k < vt.memberTypes.size(); ++k) {
          const SymbolType& a = vt.memberTypes[k];
          const SymbolType& b = ft.memberTypes[k];
          if (a.dimension == SD_STRUCT || b.dimension == SD_STRUCT) continue;
          // Bools have no precision: a bool member is exempt, as a plain
          // bool uniform is.
          const bool bools = a.basicType == EbtBool && b.basicType == EbtBool;
          if ((!bools && a.defaultPrecision != b.defaultPrecision) || a.dimension != b.dimension ||
              a.basicType != b.basicType) {
            fail("Error: Symbol ", precisionText);
            // The first differing member ends the comparison, so a structure gets one such message
            // however many members differ.
            break;
          }
        }
      }
    } else if (vt.basicType != EbtBool && vt.defaultPrecision != ft.defaultPrecision) {
      fail("Error: Symbol ", precisionText);
    }
    if (vt.basicType != ft.basicType) {
      fail("Error: Symbol ", " defined with different base types in vertex and fragment shaders.\n");
    }
    // This also catches a uniform that is a structure in one stage and a plain type in the other,
    // which the member comparison above does not handle.
    if (vt.dimension != ft.dimension) {
      fail("Error: Symbol ", " defined with different component number for vertex and fragment shaders.\n");
    }
    if (vt.arraySize != ft.arraySize) {
      fail("Error: Symbol ", " defined with different array sizes in vertex and fragment shaders.\n");
    }
    // Both symbols end up with the union of the used elements. With element 3 used in the vertex
    // stage and 0 in the fragment stage, either symbol then gives CreateUniformList a count of 4
    // and mask 0x9. That list reads the elements from one symbol only, so this merge has to come
    // first.
    if (v->GetIsArray() && f->GetIsArray()) {
      AddMissingElements(v, f);
      AddMissingElements(f, v);
    }
  }
  return result;
}

void TKyvLinker::CreateAttributeList(SymbolMapByName& attributes) {
  // This list is rebuilt on each call, whereas the uniform, sampler and output lists below are
  // appended to and must be emptied by whoever wants a fresh one.
  attributeList.clear();
  attributeList.reserve(attributes.size());
  for (const auto& [name, s] : attributes) {
    ShAttributeInfo r;
    r.name = ShDuplicateText(name.c_str());
    // A null entry still yields a record, with its name and the default values of the other
    // fields.
    if (s != nullptr) {
      r.type = s->GetARBType(isHalti());
      r.ilRegister = s->GetILID();
      r.location = s->GetLocation();
      r.registerCount =
          static_cast<int32_t>(int64_t{s->GetType().arraySize} * LayoutRegistersPerElement(s->GetType()));
    }
    attributeList.push_back(r);
  }
}

// Shape, element count and mask come from the fragment symbol when there is one, otherwise from
// the vertex symbol; registers and components are taken from each stage's own symbol. Structures
// are expanded into their members, arrays into their elements, and anything else gives one record.
void TKyvLinker::CreateUniformList(SymbolMapByName& vertexUniforms, SymbolMapByName& fragmentUniforms) {
  const hvk_set names = NamesOf(vertexUniforms, fragmentUniforms);
  for (const std::string& name : names.names()) {
    Symbol* v = Find(vertexUniforms, name);
    Symbol* f = Find(fragmentUniforms, name);
    Symbol* s = f != nullptr ? f : v;
    if (s == nullptr) continue;
    int32_t vsRegister = Register(v);
    int32_t fsRegister = Register(f);
    int64_t count = 0;
    uint32_t mask = 0;
    ElementsAndMask(s, count, mask);
    const SymbolType& type = s->GetType();
    const int64_t perElement = ColumnRegistersPerElement(type);

    if (type.dimension == SD_STRUCT) {
      if (perElement < 1) continue;
      std::vector<ShUniformInfo> members;
      // Sorting and erasing work on a copy, so the symbol's own member records keep their order
      // and their samplers.
      if (const std::vector<ShUniformInfo>* records = s->GetUniformInfo()) members = *records;
      if (members.size() > 1) std::qsort(members.data(), members.size(), sizeof(ShUniformInfo), CompareUniforms);
      members.erase(std::remove_if(members.begin(), members.end(),
                                   [](const ShUniformInfo& m) { return checkSamplerType(m.type) == 1; }),
                    members.end());
      if (!s->GetIsArray()) {
        buildStructUniforms(uniformList, name.c_str(), members, 0, vsRegister, fsRegister, mask);
        continue;
      }
      // The mask moves down one place per element so that bit 0 speaks of the element at hand:
      // with elements 0 and 2 used it reads 5, 2, 1. The registers move on by one structure each,
      // and a stage without the symbol stays at -1.
      for (int64_t i = 0; i < count; ++i) {
        buildStructUniforms(uniformList, ElementName(name, i).c_str(), members, 0, vsRegister, fsRegister, mask);
        mask = NextElementMask(mask);
        vsRegister = Advance(vsRegister, perElement);
        fsRegister = Advance(fsRegister, perElement);
      }
      continue;
    }

    ShUniformInfo r;
    r.type = s->GetARBType(isHalti());
    r.arraySize = static_cast<int32_t>(count);
    // The whole uniform is counted by the layout rule, while the element records below use the
    // column rule in perElement; the two can differ for row-major matrices.
    r.registerCount = static_cast<int32_t>(int64_t{type.arraySize} * LayoutRegistersPerElement(type));
    r.arrayLength = static_cast<int32_t>(type.arraySize);
    r.vsRegister = vsRegister;
    r.vsComponent = Component(v);
    r.fsRegister = fsRegister;
    r.fsComponent = Component(f);
    r.usedElementMask = mask;
    r.blockIndex = -1;
    // The shared record gets a name only on this path. The array path copies it while it is
    // nameless, because a name copied along would be lost when the element's own replaces the
    // pointer.
    if (!s->GetIsArray()) {
      r.name = ShDuplicateText(name.c_str());
      uniformList.push_back(r);
      continue;
    }
    // With 4 elements of 2 registers from register 8, the records are [0] to [3] at 8, 10, 12 and
    // 14, with arraySize 4, 3, 2 and 1 for the elements left from there on. arrayLength keeps the
    // declared size throughout.
    for (int64_t i = 0; i < count; ++i) {
      ShUniformInfo e(r);
      e.name = ShDuplicateText(ElementName(name, i).c_str());
      e.isArray = 1;
      e.arraySize = static_cast<int32_t>(count - i);
      e.registerCount = static_cast<int32_t>(perElement);
      // The plain array name is attached to element 0 alone, unlike in CreateSamplerList, where
      // each element carries it.
      if (i == 0) e.baseName = ShDuplicateText(name.c_str());
      e.vsRegister = Advance(vsRegister, i * perElement);
      e.fsRegister = Advance(fsRegister, i * perElement);
      e.usedElementMask = mask;
      mask = NextElementMask(mask);
      uniformList.push_back(e);
    }
  }
}

void TKyvLinker::CreateSamplerList(SymbolMapByName& vertexSamplers, SymbolMapByName& fragmentSamplers,
                                   const std::vector<std::string>& vertexExternal,
                                   const std::vector<std::string>& fragmentExternal) {
  // The external lists are turned into name-to-position maps; emplace ignores a repeated name, so
  // its first position counts.
  const hvk_set names = NamesOf(vertexSamplers, fragmentSamplers);
  std::map<std::string, int16_t> vertexPosition;
  std::map<std::string, int16_t> fragmentPosition;
  for (size_t k = 0; k < vertexExternal.size(); ++k) vertexPosition.emplace(vertexExternal[k], static_cast<int16_t>(k));
  for (size_t k = 0; k < fragmentExternal.size(); ++k) {
    fragmentPosition.emplace(fragmentExternal[k], static_cast<int16_t>(k));
  }
  auto positionOf = [](const std::map<std::string, int16_t>& list, const std::string& name) -> int16_t {
    auto it = list.find(name);
    // A name missing from the list answers 0, the same as the first entry. The -1 for an unused
    // stage is set by the caller and does not come from here.
    return it != list.end() ? it->second : 0;
  };
  for (const std::string& name : names.names()) {
    Symbol* v = Find(vertexSamplers, name);
    Symbol* f = Find(fragmentSamplers, name);
    Symbol* s = f != nullptr ? f : v;
    if (s == nullptr) continue;
    const SymbolType& type = s->GetType();
    ShSamplerInfo r;
    r.type = SamplerGLType(type.dimension);
    r.arrayLength = static_cast<int32_t>(type.arraySize);
    r.arraySize = static_cast<int32_t>(type.arraySize);
    r.usedInVertex = v != nullptr ? 1 : 0;
    r.usedInFragment = f != nullptr ? 1 : 0;
    // Plane assignments are reported for the external-image shapes up to
    // the first colour conversion (29-36). The ES 3.00 translator also lists
    // the conversions 37-40 as external; their index stays -1 here, as the
    // driver layer expects it. A stage that does not use the sampler has -1.
    r.vsExternalIndex = -1;
    r.fsExternalIndex = -1;
    if (type.dimension >= SD_SAMPLER_EXTERNAL && type.dimension <= SD_SAMPLER2D_601_Y2R) {
      // The lookup uses the sampler's name without an index, so the elements of an array share one
      // position.
      if (v != nullptr) r.vsExternalIndex = positionOf(vertexPosition, name);
      if (f != nullptr) r.fsExternalIndex = positionOf(fragmentPosition, name);
    }
    if (!s->GetIsArray()) {
      r.name = ShDuplicateText(name.c_str());
      samplerList.push_back(r);
      continue;
    }
    // As with uniforms, an array runs to its highest used element, and to its declared size when
    // no use is recorded.
    const int64_t count = s->GetArrayElementsUsed().empty() ? int64_t{type.arraySize}
                                                             : int64_t{s->GetMaxArrayElementUsed()} + 1;
    for (int64_t i = 0; i < count; ++i) {
      ShSamplerInfo e(r);
      e.name = ShDuplicateText(ElementName(name, i).c_str());
      e.baseName = ShDuplicateText(name.c_str());
      e.isArray = 1;
      e.arraySize = static_cast<int32_t>(count - i);
      samplerList.push_back(e);
    }
  }
}

// Works in three passes: vertex rows, then the draw buffers claimed by explicit locations, then
// the fragment records. On failure the records appended so far stay in the lists, so a caller has
// to go by the answer.
bool TKyvLinker::CreateOutputList(SymbolMapByName& vertexOutputs, SymbolMapByName& fragmentOutputs) {
  for (const auto& [name, s] : vertexOutputs) {
    if (s == nullptr) continue;
    const SymbolType& type = s->GetType();
    const int64_t rows = int64_t{type.arraySize} * LayoutRegistersPerElement(type);
    // One record per register: an array of 2 elements with 3 registers each gives 6 records with
    // the same name and consecutive IL registers.
    for (int64_t r = 0; r < rows; ++r) {
      ShOutputInfo o;
      o.name = ShDuplicateText(name.c_str());
      o.type = s->GetARBType(isHalti());
      o.arraySize = static_cast<int32_t>(type.arraySize);
      o.ilRegister = static_cast<uint32_t>(s->GetILID() + r);
      o.registerType = s->GetRegType();
      o.componentCount = static_cast<int32_t>(ComponentCount(type));
      o.layout = s->GetLayout();
      o.writeMask = OutputWriteMask(type.dimension, s->GetField());
      vsOutputList.push_back(o);
    }
  }

  // A fragment output the draw buffers cannot take fails the fragment stage.
  const char* notEnough = "not enough draw buffers for color output array \n";
  // Without a link in progress the table's own size is the maximum.
  DrawBuffers buffers(options != nullptr ? options->maxDrawBuffers : 8);
  // Explicit locations are claimed before any array without one is placed; in a single pass in
  // name order, such an array could take a buffer that a later output names.
  for (const auto& [name, s] : fragmentOutputs) {
    if (s == nullptr || s->GetLocation() == -1) continue;
    // Through the unsigned cast a negative location other than -1 becomes a huge positive value,
    // which Fits rejects.
    const int64_t location = static_cast<uint32_t>(s->GetLocation());
    if (!buffers.Fits(location)) {
      AppendStageError(1, "color buffer location exceeds max allowed draw buffers \n");
      return false;
    }
    if (s->GetIsArray()) {
      for (int64_t i = 0; i < s->GetType().arraySize; ++i) {
        // With 4 buffers, an array of 3 at location 2 takes 2 and 3 and fails at 4. The range test
        // comes before Taken, which would otherwise read past the table.
        if (!buffers.Fits(location + i)) {
          AppendStageError(1, notEnough);
          return false;
        }
        if (buffers.Taken(location + i)) {
          AppendStageError(1, "location attempted by color output array already in use \n");
          return false;
        }
        buffers.Take(location + i);
      }
    } else {
      if (buffers.Taken(location)) {
        AppendStageError(1, "draw buffer attempted by color out is already in use \n");
        return false;
      }
      buffers.Take(location);
    }
  }

  for (const auto& [name, s] : fragmentOutputs) {
    if (s == nullptr || s->GetFreq() != SF_PCOLOR) continue;
    const SymbolType& type = s->GetType();
    ShOutputInfo o;
    o.type = s->GetARBType(isHalti());
    o.arraySize = static_cast<int32_t>(type.arraySize);
    o.ilRegister = s->GetILID();
    o.registerType = s->GetRegType();
    o.componentCount = static_cast<int32_t>(ComponentCount(type));
    o.valueKind = type.basicType == EbtInt ? 1u : (type.basicType == EbtUInt ? 2u : 0u);
    o.layout = s->GetLayout();
    if (!s->GetIsArray()) {
      o.name = ShDuplicateText(name.c_str());
      // A single output reports its register id as the draw buffer; arrays use the location or
      // free run worked out below.
      o.drawBuffer = static_cast<int32_t>(s->GetRegId());
      fsOutputList.push_back(o);
      continue;
    }
    const bool located = s->GetLocation() != -1;
    // The start is chosen once and the elements follow without gaps. With buffers 0 and 1 of 4
    // taken, an array of 2 gets 2 and 3; a further array without location then finds none free,
    // starts at -1 and fails. Located arrays were checked and claimed in the pass above, so the
    // loop does not test them again.
    const int64_t first = located ? s->GetLocation() : buffers.LowestFree();
    for (int64_t i = 0; i < type.arraySize; ++i) {
      // An array without a location takes free buffers from the lowest one
      // up; it fails like a located array when they run out or collide, and
      // the buffers it takes are no longer free for a later array.
      if (!located) {
        if (first < 0 || !buffers.Fits(first + i) || buffers.Taken(first + i)) {
          AppendStageError(1, notEnough);
          return false;
        }
        buffers.Take(first + i);
      }
      ShOutputInfo e(o);
      e.name = ShDuplicateText(name.c_str());
      e.drawBuffer = static_cast<int32_t>(first + i);
      fsOutputList.push_back(e);
    }
  }
  return true;
}

// AssignSamplerILIDs uses this both for the number of consecutive ids per sampler and, when it
// exceeds 1, for the declaration kind, so a changed count alters both.
uint32_t SamplerPlaneCount(uint32_t dimension) {
  switch (dimension) {
    case SD_SAMPLER_EXTERNAL: case SD_SAMPLER_EXTERNAL_YV12: return 3;
    case SD_SAMPLER_EXTERNAL_NV21: case SD_SAMPLER_EXTERNAL_NV12TILED: case SD_SAMPLER_EXTERNAL_NV12: return 2;
    default: return 1;
  }
}

// Gives the sampler its first id and appends one declaration word for each id it occupies,
// counting up from firstId.
void AssignSamplerILIDs(Symbol* sampler, int firstId, std::vector<uint32_t>& declarations, int& count) {
  sampler->SetILID(static_cast<uint32_t>(firstId));
  const uint32_t dimension = sampler->GetType().dimension;
  uint32_t kind = 0;
  switch (dimension) {
    case SD_SAMPLER1D: kind = 9; break;
    case SD_SAMPLER2D: case SD_SAMPLER_EXTERNAL_YUYV: case SD_SAMPLER_EXTERNAL_UYVY: kind = 10; break;
    case SD_SAMPLER3D: kind = 11; break;
    case SD_SAMPLERCUBE: kind = 12; break;
    default: kind = SamplerPlaneCount(dimension) > 1 ? 10 : 0; break;
  }
  const int64_t planes = SamplerPlaneCount(dimension);
  auto declaration = [&](int64_t id) {
    // The opcode sits in the low bits, the id in bits 16-23 and the kind from bit 24: id 3 of kind
    // 10 adds 0x0A030000 to the opcode. The id is cut to 8 bits so that it cannot spill into the
    // kind.
    return static_cast<uint32_t>(IL_OP_DCLPT) | static_cast<uint32_t>(id & 0xFF) << 16 | kind << 24;
  };
  if (!sampler->GetIsArray() && planes == 1) {
    declarations.push_back(declaration(firstId));
    // count is left untouched for a single-plane sampler that is no array, so the caller must have
    // set it beforehand.
    return;
  }
  // An array of 4 samplers with 3 planes each takes 12 ids. The product is formed in 64 bits and
  // limited to the largest int before it goes into count.
  const int64_t total = sampler->GetIsArray() ? planes * int64_t{sampler->GetType().arraySize} : planes;
  count = static_cast<int>(std::min<int64_t>(total, 0x7FFFFFFF));
  for (int64_t k = 0; k < total; ++k) declarations.push_back(declaration(firstId + k));
}
