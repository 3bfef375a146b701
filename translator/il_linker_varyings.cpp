// Varying matching, the transform-feedback check and the register packer
// that varyings and uniforms share.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "driver_settings.h"
#include "linker_data.h"
#include "translator/il_linker.h"
#include "translator/il_linker_records.h"

namespace {

// Rows of a register file the packer can address.
constexpr int kMaxRows = 256;
constexpr uint32_t kReducedBit = 0x80000000u;

void AppendNumber(TInfoSinkBase& sink, const char* before, long long value, const char* after) {
  // A 64-bit value prints as at most 20 characters including its sign, so 40 bytes hold it with
  // its terminator.
  char number[40];
  std::snprintf(number, sizeof number, "%lld", value);
  sink.append(before);
  sink.append(number);
  sink.append(after);
}

// Weights of the shapes 0-24 in the packing order: heavier shapes go first,
// which orders them by the columns the packer gives them.
constexpr int kShapeWeight[25] = {1, 7, 12, 19, 2, 3, 4, 5, 10, 17, 6, 11, 18,
                                  8, 15, 24, 9, 13, 20, 14, 16, 22, 21, 23, 25};

// A struct with at least one element and one register weighs more than 25, so it sorts ahead of
// the table shapes. Its array length adds nothing beyond one element: five elements of 3 registers
// weigh 28, the same as one. Shapes outside the table that are not structs weigh 0 and go last.
int64_t ShapeWeight(const Symbol* s) {
  const SymbolType& t = s->GetType();
  if (t.dimension < 25) return kShapeWeight[t.dimension];
  if (t.dimension == SD_STRUCT) return 25 + int64_t{t.structRegisterCount} * std::min<int64_t>(t.arraySize, 1);
  return 0;
}

// Elements of a symbol for packing: 1 for a non-array; an array uniform
// counts up to its highest used element (1 when none is recorded, 0 when its
// declared size is below 1); any other array its declared size.
int64_t ElementCount(const Symbol* s) {
  if (!s->GetIsArray()) return 1;
  const int64_t declared = s->GetType().arraySize;
  if (s->GetFreq() != SF_UNIFORM) return declared;
  if (declared < 1) return 0;
  const int highest = s->GetMaxArrayElementUsed();
  // An array uniform declared with 10 elements whose highest used index is 4 counts as 5, so the
  // tail takes no registers.
  return highest < 0 ? 1 : int64_t{highest} + 1;
}

// A register file of the packer: full precision, or every other precision.
struct RegisterFile {
  // Next row to fill from the top, per column. Together with remaining it bounds the open span of
  // a column: cursor + remaining is the first row already taken at the bottom, or the limit when
  // there is none.
  int64_t cursor[4] = {0, 0, 0, 0};
  int64_t remaining[4];
  int32_t cells[kMaxRows][4];  // item index, or -1 when free
  // Rows this file occupies, counted from row 0. The full-precision file's value becomes the
  // offset of the reduced file, so each placement has to keep it current.
  int64_t highWater = 0;

  explicit RegisterFile(int limit) {
    for (int64_t& r : remaining) r = limit;
    for (auto& row : cells) std::fill(std::begin(row), std::end(row), -1);
  }
  // Does no range check of its own; the caller must first establish that start + rows stays within
  // kMaxRows.
  bool Free(int64_t start, int64_t rows, int firstColumn, int columns) const {
    for (int64_t r = start; r < start + rows; ++r) {
      for (int c = firstColumn; c < firstColumn + columns; ++c) {
        if (cells[r][c] != -1) return false;
      }
    }
    return true;
  }
  void Mark(int64_t start, int64_t rows, int firstColumn, int columns, int32_t item) {
    for (int64_t r = start; r < start + rows; ++r) {
      for (int c = firstColumn; c < firstColumn + columns; ++c) cells[r][c] = item;
    }
  }
};

// Gives the symbol its register: the IL id (bit 31 marks the reduced file
// until it is rebased), the register field and, when it is held in an
// indexable temporary, the temporary's start registers.
void Place(Symbol* s, int64_t reg, uint32_t field, bool reduced) {
  const uint32_t r = static_cast<uint32_t>(reg);
  s->SetField(field);
  s->SetILID(reduced ? (r | kReducedBit) : r);
  // An indexable temporary id of -1 means the symbol has none. The start registers get the plain
  // number without bit 31, because nothing strips the bit from them later.
  if (s->GetITempILID() != -1) s->SetITempAssociation(s->GetITempILID(), r, r, s->GetITempSize());
}

// Copies the packed symbol's register into another symbol of the same name.
void TakeRegister(Symbol* to, const Symbol* from) {
  // A null target means the name is absent from that map, which is normal for a varying found in
  // one stage only. The packed symbol itself is also reached through these maps and needs no copy.
  if (to == nullptr || to == from) return;
  to->SetILID(from->GetILID());
  to->SetField(from->GetField());
  to->SetITempAssociation(from);
}

Symbol* Lookup(SymbolMapByName& map, const std::string& name) {
  auto found = map.find(name);
  return found != map.end() ? found->second : nullptr;
}

bool IsBuiltinVarying(const Symbol* s) {
  return s->GetFreq() == SF_BUILTIN_VARYING || s->GetFreq() == SF_BUILTIN_TEXCOORD;
}

}  // namespace

// Negative means a is packed first. Element counts are compared only between equal shapes, longer
// arrays first. The name settles remaining ties, so the register layout does not depend on the
// order in which the map yields its symbols.
int CompareVariableSize(const Symbol* a, const Symbol* b) {
  const int64_t wa = ShapeWeight(a);
  const int64_t wb = ShapeWeight(b);
  if (wa != wb) return wa > wb ? -1 : 1;
  if (a->GetType().dimension == b->GetType().dimension) {
    const int64_t ea = ElementCount(a);
    const int64_t eb = ElementCount(b);
    if (ea != eb) return ea > eb ? -1 : 1;
  }
  const int byName = a->GetName().compare(b->GetName());
  return byName < 0 ? -1 : byName > 0 ? 1 : 0;
}

void CreateSortedSymbols(std::vector<Symbol*>& out, const SymbolMapByName& map) {
  out.clear();
  for (const auto& [name, s] : map) {
    if (s == nullptr) continue;
    const SymbolType& t = s->GetType();
    // Samplers get no register from this packer. They are dropped here, as are arrays and structs
    // that would take no rows, so the packer sees only symbols with something to place.
    if (t.dimension >= SD_SAMPLER1D && t.dimension <= SD_SAMPLER2D_RECT_SHADOW) continue;
    if (s->GetIsArray() && ElementCount(s) < 1) continue;
    if (t.dimension == SD_STRUCT && int64_t{t.arraySize} * t.structRegisterCount < 1) continue;
    out.push_back(s);
  }
  if (out.size() > 1) {
    std::sort(out.begin(), out.end(), [](const Symbol* a, const Symbol* b) { return CompareVariableSize(a, b) < 0; });
  }
}

// Returns the number of rows used, or -1 when a varying does not fit, -2 when another symbol does
// not, and -3 for a shape it cannot lay out. Expects the order made by CreateSortedSymbols, since
// scalars fill the gaps that wider items leave. A return from inside the loop leaves earlier
// symbols with their registers already set, reduced ones still carrying bit 31.
int TKyvLinker::PackVariables(std::vector<Symbol*>& sorted, int baseRegister, int registerLimit, bool noPacking) {
  const int limit = std::clamp(registerLimit, 0, kMaxRows);
  RegisterFile files[2] = {RegisterFile(limit), RegisterFile(limit)};
  // Interpolation of each row, shared by both files: 2 until a multi-column
  // item is placed on it, then that item's flat flag.
  int interpolation[kMaxRows];
  // The value 2 equals neither flat flag, so a row without a multi-column item never matches a
  // one-column varying.
  std::fill(std::begin(interpolation), std::end(interpolation), 2);
  bool anyVarying = false;

  for (size_t index = 0; index < sorted.size(); ++index) {
    Symbol* s = sorted[index];
    if (s == nullptr) return 0;
    const int32_t item = static_cast<int32_t>(index);
    const SymbolType& t = s->GetType();
    // Any precision other than high lands in the reduced file, an unspecified one included.
    const bool reduced = t.precision != EbpHigh;
    RegisterFile& file = files[reduced ? 1 : 0];
    const bool varying = s->GetFreq() == SF_VARYING;
    anyVarying = anyVarying || varying;
    const int flat = s->GetFlatFlag() ? 1 : 0;
    const uint32_t d = t.dimension;

    int64_t rows = 0;
    int columns = 0;
    if (d <= SD_UVEC4) {
      // Vector shapes repeat in groups of three widths: shapes 1, 2 and 3 give 2, 3 and 4 columns,
      // and shape 4 starts again at 2.
      columns = d == SD_SCALAR ? 1 : static_cast<int>((d - 1) % 3) + 2;
      rows = ElementCount(s);
      if (varying && rows > limit) return -1;
      if (rows > kMaxRows) return -2;
      // A flat item claims whole rows even when it is a scalar, which keeps smooth items from
      // being packed beside it.
      if (flat) columns = 4;
    } else if (d >= SD_MAT2 && d <= SD_MAT4X4) {
      // A non-square matrix is laid out as a square of its larger side. An array of two 2x3
      // matrices therefore takes 3 columns and 6 rows.
      const int size = d <= SD_MAT4 ? static_cast<int>(d - SD_MAT2) + 2
                                    : static_cast<int>(std::max(t.getNumCols(), t.getNumRows()));
      columns = flat ? 4 : size;
      rows = ElementCount(s) * columns;
    } else if (d == SD_STRUCT) {
      columns = 4;
      // Struct arrays are counted by declared size, not by highest used element: 3 elements of 2
      // registers take 6 full rows.
      rows = int64_t{t.arraySize} * t.structRegisterCount;
    } else {
      return -3;
    }
    const int fail = varying ? -1 : -2;

    // With noPacking set, scalars skip this branch and start at the x cursor like everything else,
    // so no two items share a row.
    if (columns == 1 && !noPacking) {
      int column = 0;
      // A single scalar goes to the column with the most rows left, the lowest column winning
      // ties. With a limit of 4, a smooth vec3 on row 0 leaves 3, 3, 3 and 4 rows, so a following
      // smooth float takes w of row 0.
      if (rows == 1) {
        int64_t most = 0;
        for (int c = 0; c < 4; ++c) {
          if (file.remaining[c] > most) {
            most = file.remaining[c];
            column = c;
          }
        }
      } else {
        // A scalar array takes the column it fits most tightly, saving longer columns for longer
        // arrays. With 2, 5, 3 and 8 rows left, an array of 3 picks z, where nothing is left over.
        // If no column fits, x is used and the total check at the end decides.
        int64_t best = -1;
        for (int c = 0; c < 4; ++c) {
          const int64_t left = file.remaining[c] - rows;
          if (left >= 0 && (best < 0 || left < best)) {
            best = left;
            column = c;
          }
        }
      }
      // A varying may join a row only if that row interpolates the same way; otherwise it falls
      // back to x. The cursor test must come first, because a full column's cursor can be one past
      // the end of the interpolation table.
      if (varying && (file.cursor[column] >= kMaxRows || interpolation[file.cursor[column]] != flat)) column = 0;
      const int64_t start = file.cursor[column];
      // No cell at or past the last row is ever written.
      if (start + rows > kMaxRows) return -2;
      file.Mark(start, rows, column, 1, item);
      Place(s, int64_t{baseRegister} + start, static_cast<uint32_t>(column), reduced);
      file.cursor[column] += rows;
      file.remaining[column] -= rows;
      file.highWater = std::max(file.highWater, file.cursor[column]);
      continue;
    }

    // Multi-column items start at x and advance only the columns they cover, so a vec2 leaves z
    // and w of its rows open for later items.
    const int64_t start = file.cursor[0];
    const int marked = std::min(columns, 4);
    // Cells another item holds (a pair placed at the bottom of the z and w
    // columns) are never shared.
    if (start + rows <= limit && file.Free(start, rows, 0, marked)) {
      for (int64_t r = start; r < start + rows; ++r) interpolation[r] = flat;
      file.Mark(start, rows, 0, marked, item);
      Place(s, int64_t{baseRegister} + start, 0, reduced);
      for (int c = 0; c < marked; ++c) {
        file.cursor[c] += rows;
        file.remaining[c] -= rows;
      }
      // The mark never drops below rows already taken at the bottom.
      file.highWater = std::max(file.highWater, file.cursor[0]);
      continue;
    }
    if (columns != 2 || noPacking) return fail;
    // A two-column item goes into the z and w columns from the bottom up.
    if (file.remaining[2] < rows || file.remaining[3] < rows) return fail;
    // With a limit of 4 and four vec2 items filling x and y, a fifth finds cursor 0 and 4 rows
    // left in z and lands on row 3; a sixth then lands on row 2. The z and w cursors stay put, so
    // later scalars still fill those columns from the top.
    const int64_t bottom = file.cursor[2] + file.remaining[2] - rows;
    if (bottom < 0 || bottom + rows > kMaxRows || !file.Free(bottom, rows, 2, 2)) return fail;
    if (varying) {
      // These rows usually hold other items in x and y, and a row has one interpolation mode, so a
      // varying must match it on every row it takes.
      for (int64_t r = bottom; r < bottom + rows; ++r) {
        if (interpolation[r] != flat) return -1;
      }
    }
    file.Mark(bottom, rows, 2, 2, item);
    Place(s, int64_t{baseRegister} + bottom, 2, reduced);
    file.remaining[2] -= rows;
    file.remaining[3] -= rows;
    // Bottom placement reaches toward the last row, so the whole file counts as occupied.
    file.highWater = std::max<int64_t>(file.highWater, limit);
  }

  // The reduced-precision registers follow the full-precision ones. Only the
  // IL id moves; the indexable-temporary start registers keep the reduced
  // file's own numbering.
  const RegisterFile& low = files[1];
  for (int64_t r = 0; r < low.highWater && r < kMaxRows; ++r) {
    for (int c = 0; c < 4; ++c) {
      if (low.cells[r][c] == -1) continue;
      // Cells store indices into sorted, so the vector must keep its order until this pass is
      // done.
      Symbol* s = sorted[static_cast<size_t>(low.cells[r][c])];
      // An item is met once per cell it covers. Clearing bit 31 along with the move makes sure it
      // is shifted only once: row 1 of the reduced file becomes register 4 when the full file uses
      // 3 rows.
      if ((s->GetILID() & kReducedBit) != 0) {
        s->SetILID(static_cast<uint32_t>((s->GetILID() & ~kReducedBit) + files[0].highWater));
      }
    }
  }
  // The total is checked against the limit as well as the rows there are: the
  // single-column fallback and the two files can each run past the limit.
  const int64_t total = files[0].highWater + files[1].highWater;
  if (total > limit) return anyVarying ? -1 : -2;
  return static_cast<int>(total);
}

int TKyvLinker::AssignILIDsToVaryings(SymbolMapByName& map, int registerLimit, bool noPacking) {
  std::vector<Symbol*> sorted;
  CreateSortedSymbols(sorted, map);
  return sorted.empty() ? 0 : PackVariables(sorted, 0, registerLimit, noPacking);
}

int TKyvLinker::AssignILIDsToUniforms(SymbolMapByName& map, int registerLimit, bool noPacking) {
  // Uniforms can share the path because the packer reads each symbol's frequency: it selects the
  // element count and the failure code, -2 instead of -1.
  return AssignILIDsToVaryings(map, registerLimit, noPacking);
}

// Passes when nothing is requested. An unknown name stops the scan, but the components counted up
// to then are still checked against the limits, so further messages can follow.
bool TKyvLinker::CheckTransformFeedback(const ShLinkerOptions& linkOptions, SymbolMapByName& vertexOutputs) {
  const _tf_varyings_t* request = linkOptions.tfVaryings;
  if (request == nullptr) return true;
  TInfoSinkBase& sink = infoSink.info;
  const _tf_limits_t* limits = linkOptions.tfLimits;
  if (limits == nullptr) {
    sink.append("Error: Transform Feedback is requested without its limits.\n");
    return false;
  }
  bool ok = true;
  const bool interleaved = request->bufferMode == SH_TF_INTERLEAVED;
  const bool separate = request->bufferMode == SH_TF_SEPARATE;
  const uint32_t count = request->names != nullptr ? request->count : 0;
  // One counter per separate slot that a name can reach; zero slots need none.
  std::vector<int64_t> perSlot(std::min(limits->separateSlots, count), 0);
  int64_t total = 0;
  bool tooManyNames = false;
  for (uint32_t i = 0; i < count; ++i) {
    const char* name = request->names[i];
    Symbol* output = name != nullptr ? Lookup(vertexOutputs, name) : nullptr;
    if (output == nullptr) {
      sink.append("Error: Varying ");
      sink.append(name != nullptr ? name : "");
      sink.append(" is linked to Transform Feedback but does not appear in the Vertex Shader.\n");
      ok = false;
      break;
    }
    const int64_t components = ComponentCount(output->GetType());
    if (interleaved) {
      // A name listed twice counts twice toward the interleaved total.
      total += components;
    } else if (separate) {
      if (i < perSlot.size()) {
        perSlot[i] += components;
      } else if (!tooManyNames) {
        sink.append("Error: Too many varyings bound for Transform Feedback in SEPARATE mode.\n");
        tooManyNames = true;
        ok = false;
      }
    }
  }
  if (interleaved && total > int64_t{limits->maxInterleavedComponents}) {
    sink.append("Error: Too many components bound for Transform Feedback in INTERLEAVED mode.\n");
    ok = false;
  }
  if (separate) {
    for (size_t slot = 0; slot < perSlot.size(); ++slot) {
      if (perSlot[slot] > int64_t{limits->maxSeparateComponents}) {
        AppendNumber(sink, "Error: Too many components bound for Transform Feedback in SEPARATE mode on slot ",
                     static_cast<long long>(slot), ".\n");
        ok = false;
      }
    }
  }
  return ok;
}

// Sorts each name into built-in, one-stage or shared, packs those that need registers, then copies
// the result to both stages and records it in varyingList. Flat and type mismatches only clear ok,
// so one call can report several; an unwritten varying that is read, or a failed fit, returns at
// once.
bool TKyvLinker::CheckVaryingMatch(SymbolMapByName& vertexVaryings, SymbolMapByName& fragmentVaryings,
                                   SymbolMapByName& vertexDeclaredVaryings, SymbolMapByName& vertexOutputs,
                                   const _tf_varyings_t* transformFeedback) {
  TInfoSinkBase& sink = infoSink.info;
  bool ok = true;
  // Every varying name; the fragment entry stands for a name both stages use.
  SymbolMapByName working;
  for (const auto& [name, s] : vertexVaryings) {
    if (s != nullptr) working[name] = s;
  }
  for (const auto& [name, s] : fragmentVaryings) {
    if (s != nullptr) working[name] = s;
  }
  SymbolMapByName toPack;
  const uint32_t captured = transformFeedback != nullptr && transformFeedback->names != nullptr
                                ? transformFeedback->count
                                : 0;
  auto isCaptured = [&](const std::string& name) {
    for (uint32_t i = 0; i < captured; ++i) {
      const char* n = transformFeedback->names[i];
      if (n != nullptr && name == n) return true;
    }
    return false;
  };

  for (const auto& entry : working) {
    const std::string& name = entry.first;
    Symbol* const s = entry.second;
    Symbol* vertex = Lookup(vertexVaryings, name);
    Symbol* fragment = Lookup(fragmentVaryings, name);
    const bool declared = Lookup(vertexDeclaredVaryings, name) != nullptr;
    const bool tf = isCaptured(name);
    if (vertex != nullptr && fragment != nullptr && vertex->GetFlatFlag() != fragment->GetFlatFlag()) {
      sink.append("Error: Variable ");
      sink.append(name);
      sink.append(" has mismatched Flat/Smooth qualifiers in vertex and fragment shader.\n");
      ok = false;
    }
    if (IsBuiltinVarying(s)) {
      const bool listed = std::any_of(varyingList.begin(), varyingList.end(), [&](const ShVaryingInfo& v) {
        return v.name != nullptr && name == v.name;
      });
      if (!listed) {
        ShVaryingInfo record;
        record.name = ShDuplicateText(name.c_str());
        record.type = s->GetARBType(isHalti());
        record.elementCount = static_cast<int32_t>(s->GetType().arraySize);
        record.ilRegister = s->GetILID();
        // The IL id of a built-in is its index in the built-in table. An id beyond the table gets
        // semantic 0 instead of reading past the end.
        record.builtinSemantic = s->GetILID() < static_cast<uint32_t>(kBuiltInVaryings)
                                     ? sBuiltInVaryings[s->GetILID()].id
                                     : 0;
        record.isFlat = s->GetFlatFlag() ? 1 : 0;
        record.component = 0;
        varyingList.push_back(record);
      }
      continue;
    }
    if (s->GetFreq() != SF_VARYING) continue;
    if (fragment == nullptr) {
      if (!tf) {
        sink.append("Warning: varying ");
        sink.append(name);
        sink.append(
            " is written in the vertex shader but not read in the fragment shader or bound for Transform "
            "Feedback.\n");
        // vertex cannot be null here: the name came from one of the two maps and the fragment one
        // has no symbol for it. With kNoId and no entry in toPack, the varying gets no register.
        vertex->SetILID(kNoId);
        if (Symbol* output = Lookup(vertexOutputs, name)) output->SetILID(kNoId);
      } else {
        vertex->SetILID(kNoId);
        toPack[name] = vertex;
      }
    } else if (vertex == nullptr) {
      // Only a varying that the fragment shader uses and the vertex shader never declared is
      // fatal. Otherwise a warning is enough, and the name is neither packed nor recorded.
      if (!declared && fragment->GetUsedFlag()) {
        sink.append("Error: Varying ");
        sink.append(name);
        sink.append(" read in fragment shader, but not written to in vertex shader.\n");
        return false;
      }
      sink.append("Warning: Varying ");
      sink.append(name);
      sink.append(" read in fragment shader, but not written to in vertex shader.\n");
    } else {
      int match = kTypesDiffer;
      // In Halti mode the API types must be equal before checkTypes is consulted; if they differ,
      // match keeps its initial kTypesDiffer.
      if (!isHalti() || vertex->GetARBType(true) == fragment->GetARBType(true)) {
        match = checkTypes(vertex->GetType(), fragment->GetType());
      }
      if (match == kTypesDiffer) {
        sink.append("Symbol ");
        sink.append(name);
        sink.append(" is defined with different types in vertex and fragment shaders.\n");
        ok = false;
      }
      // The larger declaration is packed so that the reserved registers cover both stages.
      toPack[name] = match == kFirstLarger ? vertex : fragment;
    }
  }

  std::vector<Symbol*> sorted;
  CreateSortedSymbols(sorted, toPack);
  if (!sorted.empty()) {
    // Without options the limit is 0, so a varying that needs a row is reported as not fitting.
    const int limit = options != nullptr ? options->maxVaryingVectors : 0;
    if (PackVariables(sorted, 0, limit, false) == -1) {
      AppendNumber(sink, "Error: varying variables do not fit in ", limit, " vectors.\n");
      return false;
    }
  }

  for (const auto& [name, packed] : toPack) {
    // Both stages and the vertex output must end up with the same register and column, whichever
    // symbol was packed. This has to follow PackVariables, which sets them.
    TakeRegister(Lookup(fragmentVaryings, name), packed);
    TakeRegister(Lookup(vertexVaryings, name), packed);
    TakeRegister(Lookup(vertexOutputs, name), packed);
    ShVaryingInfo record;
    record.name = ShDuplicateText(name.c_str());
    record.type = packed->GetARBType(isHalti());
    const SymbolType& t = packed->GetType();
    // For a struct this field holds the registers of one element, for other types the declared
    // array size.
    record.elementCount = static_cast<int32_t>(t.dimension == SD_STRUCT ? t.structRegisterCount : t.arraySize);
    record.ilRegister = packed->GetILID();
    record.builtinSemantic = 0;
    record.isFlat = packed->GetFlatFlag() ? 1 : 0;
    record.component = packed->GetField();
    varyingList.push_back(record);
  }
  return ok;
}
