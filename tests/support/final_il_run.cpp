#include "support/final_il_run.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <cstdarg>
#include <cstdio>

#include "include/il_disassemble_shader.h"
#include "include/sc_client_api.h"
#include "tests/support/entry_table_pair.h"
#include "support/il_eval.h"
#include "tools/driver_defaults.h"

namespace vxtest {

namespace {

// IL register types the harness sets or reads.
enum : uint32_t {
  kConst = 1, kInput = 5, kVertexIndex = 6, kPosition = 14, kInterp = 15, kFace = 21, kWinCoord = 22, kPrimCoord = 23,
  kColour = 25
};
enum : uint32_t { kDclpi = 22, kDclv = 26 };

// Columns and rows of a GL type; false for a type the harness cannot give a
// value (samplers and anything unknown).
bool Shape(uint32_t type, uint32_t& columns, uint32_t& rows) {
  columns = 1;
  switch (type) {
    case 0x1406: case 0x1404: case 0x1405: case 0x8B56: rows = 1; return true;                // float int uint bool
    case 0x8B50: case 0x8B53: case 0x8DC6: case 0x8B57: rows = 2; return true;                // vec2 ...
    case 0x8B51: case 0x8B54: case 0x8DC7: case 0x8B58: rows = 3; return true;                // vec3 ...
    case 0x8B52: case 0x8B55: case 0x8DC8: case 0x8B59: rows = 4; return true;                // vec4 ...
    case 0x8B5A: columns = 2; rows = 2; return true;  // mat2
    case 0x8B5B: columns = 3; rows = 3; return true;  // mat3
    case 0x8B5C: columns = 4; rows = 4; return true;  // mat4
    case 0x8B65: columns = 2; rows = 3; return true;  // mat2x3
    case 0x8B66: columns = 2; rows = 4; return true;  // mat2x4
    case 0x8B67: columns = 3; rows = 2; return true;  // mat3x2
    case 0x8B68: columns = 3; rows = 4; return true;  // mat3x4
    case 0x8B69: columns = 4; rows = 2; return true;  // mat4x2
    case 0x8B6A: columns = 4; rows = 3; return true;  // mat4x3
    default: return false;
  }
}

// Declared inputs that nothing gave a value hold none: they read as NaN,
// and a result computed from one ends the run with its name (`prefix` and
// the register number) and `why`.
void UnsetInputsHoldNoValue(ILEvaluator& eval, const std::vector<uint32_t>& il, uint32_t declaration, uint32_t type,
                            const char* prefix, const char* why) {
  for (size_t i = 0; i + 1 < il.size(); ++i) {
    const uint32_t reg = il[i + 1];
    if ((il[i] & 0xFFFFu) != declaration || (reg >> 16 & 0x3Fu) != type) continue;
    if (eval.WrittenLanes(type, reg & 0xFFFFu) != 0) continue;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    eval.Set(type, reg & 0xFFFFu, nan, nan, nan, nan);
    eval.SetUndefined(type, reg & 0xFFFFu, 0xF, prefix + std::to_string(reg & 0xFFFFu) + why);
  }
}

// "name[3]" -> "name" and 3; false without a trailing index.
bool SplitIndex(const std::string& name, std::string& base, size_t& index) {
  if (name.empty() || name.back() != ']') return false;
  const size_t open = name.rfind('[');
  if (open == std::string::npos || open + 2 > name.size() - 1) return false;
  index = 0;
  for (size_t i = open + 1; i + 1 < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
    index = index * 10 + static_cast<size_t>(name[i] - '0');
  }
  base = name.substr(0, open);
  return true;
}

// The values of one record (one element of an array, or the whole of a
// non-array): by its own name, else as element i of the array's values.
const float* Lookup(const NamedValues& values, const char* name, size_t elementSize, size_t& count) {
  if (name == nullptr) return nullptr;
  auto it = values.find(name);
  if (it != values.end()) {
    count = it->second.size();
    return it->second.data();
  }
  std::string base;
  size_t index = 0;
  if (!SplitIndex(name, base, index)) return nullptr;
  it = values.find(base);
  if (it == values.end()) return nullptr;
  const size_t from = index * elementSize;
  if (from >= it->second.size()) return nullptr;
  count = it->second.size() - from < elementSize ? it->second.size() - from : elementSize;
  return it->second.data() + from;
}

using Entry = EntryTablePair;

// Sets a stage's uniforms from the linker data; false with a reason.
bool SetUniforms(ILEvaluator& eval, const _linker_data2_t& data, uint32_t stage, const NamedValues& values,
                 std::string& error) {
  for (uint32_t u = 0; u < data.num_uniforms; ++u) {
    const _sh_uniform_info_t& r = data.uniforms[u];
    const int32_t reg = stage == 0 ? r.vs_register : r.fs_register;
    const int32_t component = stage == 0 ? r.vs_component : r.fs_component;
    if (reg < 0) continue;
    const std::string name = r.name != nullptr ? r.name : "(unnamed)";
    if (r.block_index >= 0) {
      error = "uniform " + name + " is a block member; blocks are not evaluated";
      return false;
    }
    uint32_t columns = 0, rows = 0;
    if (!Shape(r.type, columns, rows)) continue;  // samplers: no value
    size_t count = 0;
    const float* v = Lookup(values, r.name, size_t{columns} * rows, count);
    if (v == nullptr) continue;  // left unset: a read of it fails
    if (count > size_t{columns} * rows) {
      error = "uniform " + name + " is given " + std::to_string(count) + " values for " +
              std::to_string(columns * rows) + " components";
      return false;
    }
    if (component < 0 || static_cast<uint32_t>(component) + rows > 4) {
      error = "uniform " + name + " sits at component " + std::to_string(component) + ", which the harness cannot fill";
      return false;
    }
    for (uint32_t c = 0; c < columns; ++c) {
      const uint32_t number = static_cast<uint32_t>(reg) + c;
      ILEvaluator::Lanes lanes = eval.GetBits(kConst, number);
      for (uint32_t k = 0; k < rows; ++k) {
        const size_t at = size_t{c} * rows + k;
        const float x = at < count ? v[at] : 0.0f;
        std::memcpy(&lanes[component + k], &x, 4);
      }
      eval.SetBits(kConst, number, lanes);
    }
  }
  // Uniform blocks, as the driver copies them into the constants (the
  // evaluator gives a register all four lanes at once: a member without a
  // value reads 0 here).
  std::vector<BlockChannel> channels;
  if (!BlockConstantChannels(data, stage, values, channels, error)) return false;
  for (const BlockChannel& c : channels) {
    ILEvaluator::Lanes lanes = eval.GetBits(kConst, c.reg);
    std::memcpy(&lanes[c.lane], &c.value, 4);
    eval.SetBits(kConst, c.reg, lanes);
  }
  return true;
}

bool SetAttributes(ILEvaluator& eval, const _linker_data2_t& data, const NamedValues& values, std::string& error) {
  for (uint32_t a = 0; a < data.num_attributes; ++a) {
    const _sh_attribute_info_t& r = data.attributes[a];
    if (r.il_register < 0) continue;
    const std::string name = r.name != nullptr ? r.name : "(unnamed)";
    uint32_t columns = 0, rows = 0;
    if (!Shape(r.type, columns, rows)) {
      error = "attribute " + name + " has a type the harness does not know";
      return false;
    }
    auto it = values.find(name);
    if (it == values.end()) {
      error = "attribute " + name + " is active but no value is given for it";
      return false;
    }
    if (it->second.size() > size_t{columns} * rows) {
      error = "attribute " + name + " is given too many values";
      return false;
    }
    for (uint32_t c = 0; c < columns; ++c) {
      float lane[4] = {0.0f, 0.0f, 0.0f, 1.0f};
      for (uint32_t k = 0; k < rows; ++k) {
        const size_t at = size_t{c} * rows + k;
        if (at < it->second.size()) lane[k] = it->second[at];
      }
      eval.Set(kInput, static_cast<uint32_t>(r.il_register) + c, lane[0], lane[1], lane[2], lane[3]);
    }
  }
  return true;
}

void PrintTo(void* user, const char* prefix, const char* format, va_list args) {
  auto* out = static_cast<std::string*>(user);
  if (prefix != nullptr) *out += prefix;
  char line[1024];
  std::vsnprintf(line, sizeof line, format, args);
  *out += line;
}

std::string Text(const std::vector<uint32_t>& tokens) {
  std::string text;
  const ILPrintCallback print = &PrintTo;
  ILDisassembleShader(&text, tokens.data(), static_cast<uint32_t>(tokens.size()), &print);
  return text;
}

// Where the linker data puts the uniforms and attributes, for messages.
std::string Placements(const _linker_data2_t& d) {
  std::string s;
  for (uint32_t u = 0; u < d.num_uniforms; ++u) {
    const _sh_uniform_info_t& r = d.uniforms[u];
    s += std::string("uniform ") + (r.name != nullptr ? r.name : "?") + ": vertex c" + std::to_string(r.vs_register) +
         "." + std::to_string(r.vs_component) + ", fragment c" + std::to_string(r.fs_register) + "." +
         std::to_string(r.fs_component) + "\n";
  }
  for (uint32_t a = 0; a < d.num_attributes; ++a) {
    const _sh_attribute_info_t& r = d.attributes[a];
    s += std::string("attribute ") + (r.name != nullptr ? r.name : "?") + ": v" + std::to_string(r.il_register) + "\n";
  }
  return s;
}

Vec4 Value(const ILEvaluator& eval, uint32_t type, uint32_t number) {
  return {eval.Get(type, number, 0), eval.Get(type, number, 1), eval.Get(type, number, 2), eval.Get(type, number, 3)};
}

// False, with a reason, when a written lane of an output holds no value.
bool Defined(const ILEvaluator& eval, uint32_t type, uint32_t number, uint32_t written, const std::string& what,
             std::string& error) {
  const uint32_t none = eval.UndefinedLanes(type, number) & written;
  for (uint32_t c = 0; c < 4; ++c) {
    if ((none >> c & 1u) == 0) continue;
    error = what + " lane " + "xyzw"[c] + " is computed from " + eval.UndefinedOrigin(type, number);
    return false;
  }
  return true;
}

}  // namespace

const float kReservedWindowConstants[4][4] = {
    {0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.0f, 0.0f}};

bool GLTypeShape(uint32_t type, uint32_t& columns, uint32_t& rows) { return Shape(type, columns, rows); }

const float* LookupNamedValues(const NamedValues& values, const char* name, size_t elementSize, size_t& count) {
  return Lookup(values, name, elementSize, count);
}

namespace {

// The component one value of a uniform-block member lies at, counted from
// the block's first register (4 per register).
int64_t MemberComponent(const _sh_uniform_info_t& r, int32_t reg, int32_t component, uint32_t j, uint32_t column,
                        uint32_t row, uint32_t columns) {
  int64_t at = int64_t{reg} * 4 + component + int64_t{j} * r.array_stride;
  if (columns > 1) {
    at += r.is_row_major != 0 ? int64_t{row} * 4 + column : int64_t{column} * 4 + row;
  } else {
    at += row;
  }
  return at;
}

// The element of a block array a block record stands for ("B[2]": 2); 0 for
// a block that is no array.
uint32_t BlockElement(const _sh_uniform_buffer_info_t& b) {
  if (b.instance_name == nullptr || b.name == nullptr) return 0;
  const char* open = std::strrchr(b.name, '[');
  return open != nullptr ? static_cast<uint32_t>(std::strtoul(open + 1, nullptr, 10)) : 0;
}

}  // namespace

bool BlockConstantChannels(const _linker_data2_t& data, uint32_t stage, const NamedValues& values,
                           std::vector<BlockChannel>& channels, std::string& error) {
  channels.clear();
  for (uint32_t b = 0; data.uniform_buffers != nullptr && b < data.num_uniform_buffers; ++b) {
    const _sh_uniform_buffer_info_t& block = data.uniform_buffers[b];
    const int32_t base = block.block_words[stage];
    if (base < 0) continue;
    const int64_t registers = (int64_t{block.block_words[2]} + 3) / 4;
    const int64_t first = int64_t{base} - int64_t{BlockElement(block)} * registers;
    // Padding first: every lane of the element reads 0 until a member
    // gives it its own.
    const size_t start = channels.size();
    for (int64_t n = base; n < base + registers; ++n)
      for (uint32_t k = 0; k < 4; ++k) channels.push_back({static_cast<uint32_t>(n), k, true, 0.0f});
    for (uint32_t i = 0; block.members != nullptr && i < block.num_members; ++i) {
      const _sh_uniform_info_t& r = block.members[i];
      const int32_t reg = stage == 0 ? r.vs_register : r.fs_register;
      const int32_t component = stage == 0 ? r.vs_component : r.fs_component;
      uint32_t columns = 0, rows = 0;
      if (reg < 0 || component < 0 || !Shape(r.type, columns, rows)) continue;
      const std::string name = r.name != nullptr ? r.name : "(unnamed)";
      const std::string baseName = r.is_array != 0 && r.base_name != nullptr ? r.base_name : name;
      const uint32_t elements = r.is_array != 0 && r.array_size > 0 ? static_cast<uint32_t>(r.array_size) : 1;
      for (uint32_t j = 0; j < elements; ++j) {
        const std::string element = r.is_array != 0 ? baseName + "[" + std::to_string(j) + "]" : name;
        size_t count = 0;
        const float* v = Lookup(values, element.c_str(), size_t{columns} * rows, count);
        if (v != nullptr && count > size_t{columns} * rows) {
          error = "block member " + element + " is given " + std::to_string(count) + " values";
          return false;
        }
        for (uint32_t c = 0; c < columns; ++c)
          for (uint32_t k = 0; k < rows; ++k) {
            const int64_t at = first * 4 + MemberComponent(r, reg, component, j, c, k, columns);
            if (at < int64_t{base} * 4 || at >= (int64_t{base} + registers) * 4) {
              error = "block member " + element + " lies outside its block's constants";
              return false;
            }
            BlockChannel& channel = channels[start + static_cast<size_t>(at - int64_t{base} * 4)];
            const size_t from = size_t{c} * rows + k;
            channel.given = v != nullptr;
            channel.value = v != nullptr && from < count ? v[from] : 0.0f;
          }
      }
    }
  }
  return true;
}

Vec4 FinalILRun::Colour(uint32_t n) const {
  auto it = colours.find(n);
  if (it != colours.end()) return it->second;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  return {nan, nan, nan, nan};
}

std::string FinalILRun::Describe() const {
  std::string s = "error: " + error + "\n";
  if (!log.empty()) s += "logs:\n" + log + "\n";
  if (!placements.empty()) s += placements;
  s += "vertex IL:\n" + Text(il[0]) + "fragment IL:\n" + Text(il[1]);
  return s;
}

FinalILRun RunFinalIL(const std::string& vertexSource, const std::string& fragmentSource,
                      const FinalILInputs& inputs) {
  FinalILRun run;
  Entry e;
  if (!e.Build(vertexSource, fragmentSource, run.log, run.error)) return run;
  for (int stage = 0; stage < 2; ++stage) {
    if (e.il[stage] == nullptr) {
      run.error = "the link handed back no IL";
      return run;
    }
    run.il[stage].assign(e.il[stage], e.il[stage] + e.ilCount[stage]);
  }
  run.placements = Placements(*e.data);

  // The vertex stage.
  ILEvaluator vertex;
  for (const auto& [stage, colour] : inputs.textures) vertex.SetTexture(stage, colour);
  std::string error;
  if (!SetAttributes(vertex, *e.data, inputs.attributes, error) ||
      !SetUniforms(vertex, *e.data, 0, inputs.uniforms, error)) {
    run.error = "vertex stage: " + error;
    return run;
  }
  // A vertex input the stream declares that the linker data lists for no
  // attribute is not bound by the driver: it holds no value (NaN), and a
  // result computed from it ends the run.
  UnsetInputsHoldNoValue(vertex, run.il[0], kDclv, kInput, "v", ", to which the linker data binds no attribute");
  // The vertex's index and the draw's first vertex, which the driver
  // fills unless a uniform is there.
  vertex.Set(kVertexIndex, 0, inputs.vertex.index, 0.0f, 0.0f, 0.0f);
  const uint32_t firstVertex = e.target.vertexConstantCount - kFirstVertexBelow;
  if (vertex.WrittenLanes(kConst, firstVertex) == 0) vertex.Set(kConst, firstVertex, inputs.vertex.firstVertex);
  if (!vertex.RunStream(run.il[0], error)) {
    run.error = "vertex stage: " + error;
    return run;
  }
  if (vertex.ShaderType() != 0) {
    run.error = "the first stream is not a vertex stream";
    return run;
  }
  run.position = Value(vertex, kPosition, 0);
  run.positionLanes = vertex.WrittenLanes(kPosition, 0);
  if (!Defined(vertex, kPosition, 0, run.positionLanes, "vertex stage: gl_Position", run.error)) return run;
  // The interpolators it declares or writes (a vertex stream need not
  // declare one to write it), with the lanes that hold no value.
  std::map<uint32_t, uint32_t> undefinedLanes;
  std::vector<uint32_t> outputs = vertex.WrittenRegisters(kInterp);
  for (const ILEvaluator::Declaration& d : vertex.Declarations())
    if (d.opcode == kDclpi && d.type == kInterp) outputs.push_back(d.number);
  for (uint32_t n : outputs) {
    run.interpolators[n] = Value(vertex, kInterp, n);
    run.interpolatorLanes[n] = vertex.WrittenLanes(kInterp, n);
    undefinedLanes[n] = vertex.UndefinedLanes(kInterp, n);
  }

  // The fragment stage.
  ILEvaluator fragment;
  for (const auto& [stage, colour] : inputs.textures) fragment.SetTexture(stage, colour);
  if (!SetUniforms(fragment, *e.data, 1, inputs.uniforms, error)) {
    run.error = "fragment stage: " + error;
    return run;
  }
  // Interpolators: every vertex output; the fragment stream reads only
  // those it declares and gives the lanes its declaration imports as
  // constants their value. A lane the vertex stage did not write, of an
  // output or of an interpolator the fragment stream declares that no
  // vertex output feeds, holds no value (NaN): a result computed from it
  // ends the run.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const auto& [number, value] : run.interpolators) {
    const uint32_t written = run.interpolatorLanes[number];
    Vec4 v = value;
    for (uint32_t c = 0; c < 4; ++c)
      if ((written >> c & 1u) == 0) v[c] = nan;
    fragment.Set(kInterp, number, v[0], v[1], v[2], v[3]);
    const uint32_t none = (~written & 0xFu) | undefinedLanes[number];
    if (none == 0) continue;
    fragment.SetUndefined(kInterp, number, none,
                          undefinedLanes[number] != 0
                              ? vertex.UndefinedOrigin(kInterp, number)
                              : "a lane of vInterp" + std::to_string(number) + " the vertex stage does not write");
  }
  // An interpolator the fragment stream declares and the vertex stage never
  // writes (a varying it declares and does not write) holds no value either.
  UnsetInputsHoldNoValue(fragment, run.il[1], kDclpi, kInterp, "vInterp", ", which the vertex stage does not write");
  // The rasteriser's inputs, and the driver's reserved constants that the
  // window and point coordinates are read through (unless a uniform is
  // there).
  const RasterInputs& r = inputs.raster;
  fragment.Set(kWinCoord, 0, r.windowX, r.windowY, 0.0f, 1.0f);
  fragment.Set(kFace, 0, r.frontFacing ? 1.0f : -1.0f, 0.0f, 0.0f, 0.0f);
  fragment.Set(kPrimCoord, 0, r.pointS, r.pointT, 0.0f, 1.0f);
  bool readsCoordinates = false;
  for (uint32_t i = 0; i + 1 < run.il[1].size(); ++i) {
    // A pixel-input declaration (dclpi) of the window or point coordinate.
    const uint32_t type = run.il[1][i + 1] >> 16 & 0x3Fu;
    if ((run.il[1][i] & 0xFFFFu) == kDclpi && (type == kWinCoord || type == kPrimCoord)) readsCoordinates = true;
  }
  for (uint32_t k = 0; k < 4 && readsCoordinates; ++k) {
    const uint32_t number = e.target.fragmentConstantCount - 4 + k;
    if (fragment.WrittenLanes(kConst, number) != 0) continue;
    const float* c = kReservedWindowConstants[k];
    fragment.Set(kConst, number, c[0], c[1], c[2], c[3]);
  }
  if (!fragment.RunStream(run.il[1], error)) {
    run.error = "fragment stage: " + error;
    return run;
  }
  if (fragment.ShaderType() != 1) {
    run.error = "the second stream is not a pixel stream";
    return run;
  }
  for (uint32_t n = 0; n < 8; ++n) {
    if (fragment.WrittenLanes(kColour, n) != 0) {
      run.colours[n] = Value(fragment, kColour, n);
      run.colourLanes[n] = fragment.WrittenLanes(kColour, n);
      if (!Defined(fragment, kColour, n, run.colourLanes[n], "fragment stage: colour " + std::to_string(n),
                   run.error))
        return run;
    }
  }
  run.discarded = fragment.Killed();
  run.ok = true;
  return run;
}

}  // namespace vxtest
