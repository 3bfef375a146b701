#include "support/machine_code_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <tuple>
#include <utility>

#include "driver/client_constant_tables.h"
#include "driver/kvask_stage_compile.h"
#include "include/linker_data.h"
#include "include/sc_client_api.h"
#include "tests/support/entry_table_pair.h"
#include "tests/support/fake_client.h"
#include "sc_interface.h"
#include "tools/driver_defaults.h"

namespace vxtest {

namespace {

// What a stage compile was handed: its own copy of the final IL tokens,
// and the stage record as the driver preset it.
struct KeptSource {
  std::vector<uint32_t> tokens;
  std::vector<uint8_t> presetRecord;
};

// One stage compile as the back end left it: the whole record and the
// client-owned constant tables it points at, and what the compile was
// handed.
struct KeptRecord {
  std::vector<uint8_t> bytes;
  std::vector<_SC_DEF_CONSTANT> defF, defI;
  std::vector<_SC_INTERNAL_CONSTANT> intrlF, intrlI;
  KeptSource input;
  const _SC_HWSHADER& Head() const { return *reinterpret_cast<const _SC_HWSHADER*>(bytes.data()); }
};

// The option number of SCOption_KEEP_CALLS in the source record's option
// words.
constexpr uint32_t kKeepCallsOption = 42;

std::vector<KeptRecord>* g_kept = nullptr;
KvaskBackEndCompile g_next = nullptr;

size_t RecordSize(uint32_t shaderType) {
  return shaderType == 0 ? sizeof(_SC_ZENTHOVSHWSHADER) : sizeof(_SC_ZENTHOPSHWSHADER);
}

// The record's bytes and the entries of its client constant tables.
void KeepFilled(const _SC_HWSHADER* record, KeptRecord& k) {
  const size_t size = RecordSize(record->uShaderType);
  k.bytes.resize(size);
  std::memcpy(k.bytes.data(), record, size);
  auto copy = [](auto* table, uint32_t count, uint32_t capacity, auto& out) {
    if (table == nullptr) return;
    out.assign(table, table + (count < capacity ? count : capacity));
  };
  copy(record->DefFConstants, record->numDefFConstants, record->maxDefFConstants, k.defF);
  copy(record->DefIConstants, record->numDefIConstants, record->maxDefIConstants, k.defI);
  copy(record->IntrlFConstants, record->numIntrlFConstants, record->maxIntrlFConstants, k.intrlF);
  copy(record->IntrlIConstants, record->numIntrlIConstants, record->maxIntrlIConstants, k.intrlI);
}

// Calls the back end that was in place and keeps what it was handed and
// what it filled.
int KeepingBackEnd(CompilerExternal* handle, _SC_HWSHADER* record, const _SC_SRCSHADER* source) {
  KeptSource input;
  if (g_kept != nullptr) {
    if (source->ilStream != nullptr) input.tokens.assign(source->ilStream, source->ilStream + source->ilSize);
    // The record as the driver preset it, in the layout of the stream's
    // stage (the shader type field is the back end's to fill).
    const bool vertex = input.tokens.size() > 1 && ((input.tokens[1] >> 16) & 0xFFu) == 0;
    input.presetRecord.resize(RecordSize(vertex ? 0 : 1));
    std::memcpy(input.presetRecord.data(), record, input.presetRecord.size());
  }
  const int r = (g_next != nullptr ? g_next : &KvaskCompileWithBackEnd)(handle, record, source);
  if (r == 0 && g_kept != nullptr) {
    KeptRecord k;
    KeepFilled(record, k);
    k.input = std::move(input);
    g_kept->push_back(std::move(k));
  }
  return r;
}

// The same final IL compiled as a client of the IL-level interface compiles
// a stream: a new handle on the Zentho target with a client of the
// harness's own and no capabilities, and SCCompileShader with a source
// record that holds the stream alone (none of the driver's constant masks,
// option words or paired pixel inputs), into a record preset as the driver
// preset it; with `keepCalls`, the source record also sets the option that
// keeps the stream's calls. False with the back end's result.
bool CompileAtILLevel(const KeptSource& in, bool keepCalls, KeptRecord& out, std::string& error) {
  FakeClient fake;
  _SC_SC2CLIENT_INTERFACE client = ClientOf(fake, SC_TARGET_ZENTHO);
  _SC_CLIENT2SC_CAPS caps = {};
  CompilerExternal* handle = SCCreate(&client, &caps);
  if (handle == nullptr) {
    error = "SCCreate refused the harness's client";
    return false;
  }
  std::vector<uint8_t> bytes(in.presetRecord);
  auto* record = reinterpret_cast<_SC_HWSHADER*>(bytes.data());
  ClientConstantTables tables;
  tables.Attach(record);
  _SC_SRCSHADER source = {};
  source.ilStream = in.tokens.data();
  source.ilSize = static_cast<uint32_t>(in.tokens.size());
  if (keepCalls) SCSetSCOption(source.u32SCOptions, kKeepCallsOption, true);
  const uint32_t result = SCCompileShader(handle, &source, record);
  if (result == 0) KeepFilled(record, out);
  SCDestroy(handle);
  if (result != 0) {
    error = "SCCompileShader of the same final IL failed with result " + std::to_string(result);
    return false;
  }
  out.input = in;
  return true;
}

// The pair through the entry table, with every stage record the back end
// writes kept on the way.
struct Entry : EntryTablePair {
  std::vector<KeptRecord> kept;
  KvaskBackEndCompile saved = nullptr;
  Entry() {
    saved = g_kvaskBackEndCompile;
    g_next = saved;
    g_kvaskBackEndCompile = &KeepingBackEnd;
    g_kept = &kept;
  }
  ~Entry() {
    g_kvaskBackEndCompile = saved;
    g_kept = nullptr;
    g_next = nullptr;
  }
};

// The kept record whose code is the given code stream.
const KeptRecord* RecordOfStream(const Entry& e, const _sh_code_stream_t& s) {
  if (s.code == nullptr) return nullptr;
  for (const KeptRecord& k : e.kept) {
    const _SC_HWSHADER& h = k.Head();
    if (h.CodeLenInByte == s.size && std::memcmp(h.code, s.code, s.size) == 0) return &k;
  }
  return nullptr;
}

// The kept record whose code is the stream of the given variant kind, and
// the variant's slot in the linker data.
const KeptRecord* RecordOf(const Entry& e, const _sh_code_stream_t* streams, uint32_t kind, uint32_t& slot) {
  for (uint32_t v = 0; v < SH_MAX_VARIANTS; ++v) {
    if (streams[v].kind != kind) continue;
    const KeptRecord* k = RecordOfStream(e, streams[v]);
    if (k == nullptr) continue;
    slot = v;
    return k;
  }
  return nullptr;
}

// One constant channel a stage's code reads and its record supplies: a
// channel of a float constant register (a literal or internal float
// constant), of an absolute constant (the bank literal constant addressing
// reads), or of the integer file (loop constants and integer literals; the
// machine reads its channels 0-2 as a loop's count, start and step).
enum class ConstantFile { kFloat, kAbsolute, kInteger };

struct PlacedConstant {
  ConstantFile file;
  uint32_t reg;
  uint32_t channel;
  uint32_t bits;
};

std::string RegisterName(ConstantFile file, uint32_t reg) {
  const char* prefix = file == ConstantFile::kFloat ? "c" : file == ConstantFile::kAbsolute ? "absolute c" : "i";
  return prefix + std::to_string(reg);
}

std::string ChannelName(ConstantFile file, uint32_t reg, uint32_t channel) {
  return RegisterName(file, reg) + "." + "xyzw"[channel & 3u];
}

std::string Hex(uint32_t bits) {
  char b[16];
  std::snprintf(b, sizeof b, "%08X", bits);
  return b;
}

// The absolute constants of a kept record, in its stage's layout.
const _SC_INTERNAL_CONSTANT* AbsoluteConstants(const KeptRecord& k, uint32_t& count) {
  if (k.Head().uShaderType == 0) {
    const auto& vs = *reinterpret_cast<const _SC_ZENTHOVSHWSHADER*>(k.bytes.data());
    count = vs.numAbsConstants < SC_ABS_CONSTANTS ? vs.numAbsConstants : SC_ABS_CONSTANTS;
    return vs.AbsConstants;
  }
  const auto& ps = *reinterpret_cast<const _SC_ZENTHOPSHWSHADER*>(k.bytes.data());
  count = ps.numAbsConstants < SC_ABS_CONSTANTS ? ps.numAbsConstants : SC_ABS_CONSTANTS;
  return ps.AbsConstants;
}

// Internal float constants whose value the driver loads: plain values and
// the transform-feedback buffer and vertex-count kinds.
bool LoadedInternalFloat(uint32_t type) { return type == 1 || type == 30 || type == 31; }

// What the back end placed in the record: literal float constants (all four
// channels; one at a negative register is no register), loop constants and
// the integer literals of the same file, and the float values among the
// absolute and internal constants, in the order a later one takes a channel
// over.
std::vector<PlacedConstant> PlacedConstants(const KeptRecord& k) {
  std::vector<PlacedConstant> placed;
  for (const _SC_DEF_CONSTANT& d : k.defF) {
    if (static_cast<int32_t>(d.reg) < 0) continue;
    for (uint32_t c = 0; c < 4; ++c) placed.push_back({ConstantFile::kFloat, d.reg, c, d.value[c]});
  }
  for (const _SC_DEF_CONSTANT& d : k.defI)
    for (uint32_t c = 0; c < 3; ++c) placed.push_back({ConstantFile::kInteger, d.reg, c, d.value[c]});
  uint32_t numAbs = 0;
  const _SC_INTERNAL_CONSTANT* abs = AbsoluteConstants(k, numAbs);
  for (uint32_t i = 0; i < numAbs; ++i)
    if (abs[i].type == 1) placed.push_back({ConstantFile::kAbsolute, abs[i].reg, abs[i].component & 3u, abs[i].value});
  for (const _SC_INTERNAL_CONSTANT& c : k.intrlF)
    if (LoadedInternalFloat(c.type)) placed.push_back({ConstantFile::kFloat, c.reg, c.component & 3u, c.value});
  for (const _SC_INTERNAL_CONSTANT& c : k.intrlI)
    if (c.type == 0) placed.push_back({ConstantFile::kInteger, c.reg, c.component & 3u, c.value});
  return placed;
}

// The file a plain-value entry of the driver's constant table loads, on the
// Zentho chip; false for the entries of other kinds (named internal
// constants, booleans).
bool EntryFile(const _sh_constant_info_t& e, ConstantFile& file) {
  if (e.name != SH_CONSTANT_NAME_VALUE) return false;
  const bool isFloat = e.data_type == SH_CONSTANT_FLOAT || e.data_type == SH_CONSTANT_FLOAT_FLAGGED;
  if (e.addressing == SH_CONSTANT_ABSOLUTE && isFloat) {
    file = ConstantFile::kAbsolute;
  } else if (e.addressing == SH_CONSTANT_LITERAL && isFloat) {
    file = ConstantFile::kFloat;
  } else if (e.addressing == SH_CONSTANT_LITERAL && e.data_type == SH_CONSTANT_INTEGER) {
    file = ConstantFile::kInteger;
  } else {
    return false;
  }
  return true;
}

// The record's constants with the values the driver loads for them: those
// of the first entry of the stage's table of used constants that holds the
// register. Every entry is checked against the record, all four channels:
// a placed channel must hold the value the back end placed and a channel
// nothing was placed in must be 0; a register placed that no entry holds,
// and an entry of a register nothing was placed in, are faults too. The
// faults go into `faults`, each prefixed with `stage`.
std::vector<PlacedConstant> ConstantsFromTable(const std::vector<PlacedConstant>& placed,
                                               const _sh_constant_info_t* table, uint32_t count,
                                               const std::string& stage, std::vector<std::string>& faults) {
  using Key = std::tuple<ConstantFile, uint32_t, uint32_t>;
  std::map<Key, uint32_t> placedBits;
  std::set<std::pair<ConstantFile, uint32_t>> placedRegisters;
  for (const PlacedConstant& p : placed) {
    placedBits[{p.file, p.reg, p.channel}] = p.bits;
    placedRegisters.insert({p.file, p.reg});
  }
  if (table == nullptr) count = 0;
  std::map<std::pair<ConstantFile, uint32_t>, const _sh_constant_info_t*> first;
  for (uint32_t i = 0; i < count; ++i) {
    const _sh_constant_info_t& e = table[i];
    ConstantFile file;
    if (!EntryFile(e, file)) continue;
    const std::string entry = stage + ": entry " + std::to_string(i) + " of the driver's constant table";
    if (placedRegisters.count({file, e.reg}) == 0) {
      faults.push_back(entry + " holds " + RegisterName(file, e.reg) + ", where the back end placed no constant");
      continue;
    }
    first.emplace(std::make_pair(file, e.reg), &e);
    for (uint32_t c = 0; c < 4; ++c) {
      auto it = placedBits.find({file, e.reg, c});
      const uint32_t want = it != placedBits.end() ? it->second : 0u;
      if (e.values[c] != want)
        faults.push_back(entry + " gives " + ChannelName(file, e.reg, c) + " " + Hex(e.values[c]) +
                         (it != placedBits.end() ? ", the back end placed " + Hex(want) : ", where nothing was placed"));
    }
  }
  std::vector<PlacedConstant> loaded;
  for (const auto& [key, bits] : placedBits) {
    const auto& [file, reg, channel] = key;
    auto it = first.find({file, reg});
    if (it == first.end()) {
      faults.push_back(stage + ": no entry of the driver's constant table holds " + ChannelName(file, reg, channel) +
                       " (the back end placed " + Hex(bits) + ")");
      continue;
    }
    loaded.push_back({file, reg, channel, it->second->values[channel]});
  }
  return loaded;
}

// Loads the constants into the machine and lists them for messages.
void LoadConstants(ZenthoMachine& m, const std::vector<PlacedConstant>& constants, std::string& listed) {
  std::map<uint32_t, std::array<int32_t, 3>> loops;  // channels not placed are 0
  for (const PlacedConstant& p : constants) {
    listed += ChannelName(p.file, p.reg, p.channel) + " = " + Hex(p.bits) + "\n";
    switch (p.file) {
      case ConstantFile::kFloat: m.SetConstantBits(p.reg, p.channel, p.bits); break;
      case ConstantFile::kAbsolute: m.SetAbsoluteConstantBits(p.reg, p.channel, p.bits); break;
      case ConstantFile::kInteger:
        if (p.channel < 3) loops[p.reg][p.channel] = static_cast<int32_t>(p.bits);
        break;
    }
  }
  for (const auto& [reg, v] : loops) m.SetLoopConstant(reg, v[0], v[1], v[2]);
}

// Uniform blocks as the driver feeds them: the copy takes each element's
// registers whole, so a constant the record or a plain uniform put there
// would be lost.
bool LoadBlockMembers(ZenthoMachine& m, const _linker_data2_t& data, uint32_t stage, const NamedValues& values,
                      std::string& error) {
  std::vector<BlockChannel> channels;
  if (!BlockConstantChannels(data, stage, values, channels, error)) return false;
  for (const BlockChannel& c : channels) {
    if (m.ConstantGiven(c.reg, c.lane)) {
      error = "a uniform block takes c" + std::to_string(c.reg) + "." + std::to_string(c.lane) +
              ", which already holds another constant";
      return false;
    }
  }
  for (const BlockChannel& c : channels) {
    if (c.given) {
      m.SetConstant(c.reg, c.lane, c.value);
    } else {
      m.ClearConstant(c.reg, c.lane);  // not given: a read of it fails
    }
  }
  return true;
}

bool LoadUniforms(ZenthoMachine& m, const _linker_data2_t& data, uint32_t stage, const NamedValues& values,
                  std::string& error) {
  // A uniform register's channels that no uniform occupies read as 0 (the
  // code may move a whole register to read one channel of it).
  for (uint32_t u = 0; u < data.num_uniforms; ++u) {
    const _sh_uniform_info_t& r = data.uniforms[u];
    const int32_t reg = stage == 0 ? r.vs_register : r.fs_register;
    uint32_t columns = 0, rows = 0;
    if (reg < 0 || !GLTypeShape(r.type, columns, rows)) continue;
    for (uint32_t c = 0; c < columns; ++c)
      for (uint32_t k = 0; k < 4; ++k) m.FillConstant(static_cast<uint32_t>(reg) + c, k, 0.0f);
  }
  // Then the values of the uniforms given; the channels of one that is not
  // given stay unset, so a read of it fails.
  for (uint32_t u = 0; u < data.num_uniforms; ++u) {
    const _sh_uniform_info_t& r = data.uniforms[u];
    const int32_t reg = stage == 0 ? r.vs_register : r.fs_register;
    const int32_t component = stage == 0 ? r.vs_component : r.fs_component;
    uint32_t columns = 0, rows = 0;
    if (reg < 0 || component < 0 || !GLTypeShape(r.type, columns, rows)) continue;
    for (uint32_t c = 0; c < columns; ++c)
      for (uint32_t k = 0; k < rows && component + k < 4; ++k)
        m.ClearConstant(static_cast<uint32_t>(reg) + c, static_cast<uint32_t>(component) + k);
  }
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
    if (!GLTypeShape(r.type, columns, rows)) continue;  // samplers: no value
    size_t count = 0;
    const float* v = LookupNamedValues(values, r.name, size_t{columns} * rows, count);
    if (v == nullptr) continue;  // left unset: a read of it fails
    if (count > size_t{columns} * rows || component < 0 || static_cast<uint32_t>(component) + rows > 4) {
      error = "uniform " + name + " cannot be placed at c" + std::to_string(reg) + "." + std::to_string(component);
      return false;
    }
    for (uint32_t c = 0; c < columns; ++c)
      for (uint32_t k = 0; k < rows; ++k) {
        const size_t at = size_t{c} * rows + k;
        m.SetConstant(static_cast<uint32_t>(reg) + c, static_cast<uint32_t>(component) + k, at < count ? v[at] : 0.0f);
      }
  }
  return LoadBlockMembers(m, data, stage, values, error);
}

// Vertex fetches by fetch constant, as the driver binds them: the fetch
// constant of an attribute column is the attribute's IL input register plus
// the column (the driver matches a vertex patch to the attribute whose IL
// register is the patch's fetch constant). `bound` gets the fetch constants
// of every attribute the linker data gives a register, with a value or not.
bool LoadAttributes(ZenthoMachine& m, const _linker_data2_t& data, const NamedValues& values,
                    std::map<uint32_t, uint32_t>& rowsByConstant, std::set<uint32_t>& bound, std::string& error) {
  for (uint32_t a = 0; a < data.num_attributes; ++a) {
    const _sh_attribute_info_t& r = data.attributes[a];
    if (r.il_register < 0) continue;
    const std::string name = r.name != nullptr ? r.name : "(unnamed)";
    uint32_t columns = 0, rows = 0;
    if (!GLTypeShape(r.type, columns, rows)) {
      error = "attribute " + name + " has a type the harness does not know";
      return false;
    }
    for (uint32_t column = 0; column < columns; ++column) bound.insert(static_cast<uint32_t>(r.il_register) + column);
    auto it = values.find(name);
    if (it == values.end()) continue;  // a fetch of it fails
    if (it->second.size() > size_t{columns} * rows) {
      error = "attribute " + name + " is given too many values";
      return false;
    }
    for (uint32_t column = 0; column < columns; ++column) {
      MachineVec4 element{0.0f, 0.0f, 0.0f, 1.0f};
      for (uint32_t k = 0; k < rows; ++k) {
        const size_t at = size_t{column} * rows + k;
        if (at < it->second.size()) element[k] = it->second[at];
      }
      const uint32_t constant = static_cast<uint32_t>(r.il_register) + column;
      m.SetVertexElement(constant, element);
      rowsByConstant[constant] = rows;
    }
  }
  return true;
}

std::string HexWords(const _SC_HWSHADER& h) {
  std::string s;
  char b[16];
  for (uint32_t i = 0; i + 4 <= h.CodeLenInByte; i += 4) {
    uint32_t w;
    std::memcpy(&w, h.code + i, 4);
    std::snprintf(b, sizeof b, "%08X%s", w, (i / 4) % 6 == 5 ? "\n" : " ");
    s += b;
  }
  return s;
}

float DefaultChannel(uint32_t kind, uint32_t c) {
  switch (kind) {
    case 1: return c == 3 ? 1.0f : 0.0f;
    case 2: return c == 3 ? 0.0f : 1.0f;
    case 3: return 1.0f;
    default: return 0.0f;
  }
}

Vec4 AllNaN() {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  return {nan, nan, nan, nan};
}

}  // namespace

const char* CodeOriginName(CodeOrigin origin) {
  switch (origin) {
    case CodeOrigin::kLink:
      return "the link's code";
    case CodeOrigin::kILLevel:
      return "the IL-level code";
    case CodeOrigin::kILLevelCallsKept:
      return "the IL-level code with calls kept";
  }
  return "an unknown code origin";
}

Vec4 MachineCodeRun::Position() const {
  auto it = vertexExports.find(62);
  if (it == vertexExports.end()) return AllNaN();
  Vec4 v = AllNaN();
  for (uint32_t k = 0; k < 4; ++k)
    if (it->second.lanes >> k & 1u) v[k] = it->second.value[k];
  return v;
}

Vec4 MachineCodeRun::Colour(uint32_t n) const {
  auto it = colours.find(n);
  if (it == colours.end()) return AllNaN();
  Vec4 v = AllNaN();
  for (uint32_t k = 0; k < 4; ++k)
    if (it->second.lanes >> k & 1u) v[k] = it->second.value[k];
  return v;
}

std::string MachineCodeRun::Describe() const {
  std::string s = "error: " + error + "\n";
  if (!log.empty()) s += "logs:\n" + log + "\n";
  s += "vertex code:\n" + listing[0] + "\nvertex constants:\n" + constants[0] + "fragment code:\n" + listing[1] +
       "\nfragment constants:\n" + constants[1];
  for (const auto& [t, e] : vertexExports) {
    char b[128];
    std::snprintf(b, sizeof b, "vertex export %u lanes %X: %g %g %g %g\n", t, e.lanes, e.value[0], e.value[1],
                  e.value[2], e.value[3]);
    s += b;
  }
  return s;
}

MachineCodeRun RunMachineCode(const std::string& vertexSource, const std::string& fragmentSource,
                              const MachineCodeInputs& inputs) {
  MachineCodeRun run;
  run.origin = inputs.origin;
  Entry e;
  if (!e.Build(vertexSource, fragmentSource, run.log, run.error)) return run;
  uint32_t vertexSlot = 0, fragmentSlot = 0;
  const KeptRecord* vk = RecordOf(e, e.data->vertex_code, SH_VARIANT_VERTEX, vertexSlot);
  const KeptRecord* fk = RecordOf(e, e.data->fragment_code, SH_VARIANT_FRAGMENT, fragmentSlot);
  if (vk == nullptr || fk == nullptr) {
    run.error = "no stage record has the code of the linker data's main code streams";
    return run;
  }
  std::vector<PlacedConstant> constants[2];
  KeptRecord ilLevel[2];
  if (inputs.origin == CodeOrigin::kLink) {
    // The link's code reads what the driver loads: the values of the
    // variants' tables of used constants, which must be the back end's.
    std::vector<std::string> faults;
    constants[0] = ConstantsFromTable(PlacedConstants(*vk), e.data->vs_constants[vertexSlot],
                                      e.data->num_vs_constants[vertexSlot], "vertex stage", faults);
    constants[1] = ConstantsFromTable(PlacedConstants(*fk), e.data->fs_constants[fragmentSlot],
                                      e.data->num_fs_constants[fragmentSlot], "fragment stage", faults);
    if (!faults.empty()) {
      for (const std::string& f : faults) run.error += (run.error.empty() ? "" : "\n") + f;
      return run;
    }
  } else {
    std::string error;
    const bool keepCalls = inputs.origin == CodeOrigin::kILLevelCallsKept;
    if (!CompileAtILLevel(vk->input, keepCalls, ilLevel[0], error)) {
      run.error = "vertex stage: " + error;
      return run;
    }
    if (!CompileAtILLevel(fk->input, keepCalls, ilLevel[1], error)) {
      run.error = "fragment stage: " + error;
      return run;
    }
    vk = &ilLevel[0];
    fk = &ilLevel[1];
    // A client of the IL-level interface loads what the record says.
    constants[0] = PlacedConstants(*vk);
    constants[1] = PlacedConstants(*fk);
  }
  const auto& vs = *reinterpret_cast<const _SC_ZENTHOVSHWSHADER*>(vk->bytes.data());
  const auto& ps = *reinterpret_cast<const _SC_ZENTHOPSHWSHADER*>(fk->bytes.data());
  run.listing[0] = HexWords(vs.common);
  run.listing[1] = HexWords(ps.common);

  // The vertex stage.
  ZenthoMachine vertex;
  vertex.KeepParameterExportsWithoutValue();
  std::string error;
  std::map<uint32_t, uint32_t> rowsByConstant;
  std::set<uint32_t> bound;
  LoadConstants(vertex, constants[0], run.constants[0]);
  if (!LoadUniforms(vertex, *e.data, 0, inputs.uniforms, error) ||
      !LoadAttributes(vertex, *e.data, inputs.attributes, rowsByConstant, bound, error)) {
    run.error = "vertex stage: " + error;
    return run;
  }
  for (const auto& [unit, colour] : inputs.textures) vertex.SetTexture(unit, colour);
  for (uint32_t unit : inputs.coordinateTextures) vertex.SetCoordinateTexture(unit);
  vertex.SetRegisterLane(0, 0, inputs.vertex.index);
  const uint32_t firstVertex = e.target.vertexConstantCount - kFirstVertexBelow;
  vertex.FillConstant(firstVertex, 0, inputs.vertex.firstVertex);
  for (uint32_t c = 1; c < 4; ++c) vertex.FillConstant(firstVertex, c, 0.0f);
  // The driver patches each vertex fetch with the format of the attribute's
  // buffer: here tightly packed 32-bit floats of the attribute's rows.
  std::vector<uint8_t> code(vs.common.code, vs.common.code + vs.common.CodeLenInByte);
  for (uint32_t p = 0; p < vs.numVertexPatches && p < SC_VERTEX_PATCHES; ++p) {
    const uint32_t at = vs.vertexPatches[p].codeOffset;
    if (at % 12 != 0 || at + 12 > code.size()) {
      run.error = "vertex patch " + std::to_string(p) + " points outside the instruction words";
      return run;
    }
    uint32_t w[3];
    std::memcpy(w, code.data() + at, 12);
    // A fetch constant that no attribute of the linker data is bound to
    // gets no vertex data from the driver.
    if (bound.count(vs.vertexPatches[p].fetchConst) == 0) vertex.SetUnboundVertexElement(vs.vertexPatches[p].fetchConst);
    auto rows = rowsByConstant.find(vs.vertexPatches[p].fetchConst);
    if (rows == rowsByConstant.end()) continue;  // the run fails at that fetch
    static const uint32_t kFormats[5] = {0, 36, 37, 57, 38};
    w[1] = (w[1] & ~(0x3Fu << 16)) | kFormats[rows->second] << 16;
    std::memcpy(code.data() + at, w, 12);
  }
  if (!vertex.Run(code.data(), static_cast<uint32_t>(code.size()), vs.common.uNumCfInstructions, error)) {
    run.error = "vertex stage: " + error;
    return run;
  }
  run.vertexExports = vertex.Exports();
  run.callsRun[0] = vertex.CallsRun();

  // The fragment stage: inputs by semantics.
  ZenthoMachine fragment;
  LoadConstants(fragment, constants[1], run.constants[1]);
  if (!LoadUniforms(fragment, *e.data, 1, inputs.uniforms, error)) {
    run.error = "fragment stage: " + error;
    return run;
  }
  for (const auto& [unit, colour] : inputs.textures) fragment.SetTexture(unit, colour);
  for (uint32_t unit : inputs.coordinateTextures) fragment.SetCoordinateTexture(unit);
  if (ps.parm_gen != 0) {
    // The reserved window constants only for code that reads the window or
    // point coordinate (other code may claim those registers).
    for (uint32_t k = 0; k < 4; ++k)
      for (uint32_t c = 0; c < 4; ++c)
        fragment.FillConstant(e.target.fragmentConstantCount - 4 + k, c, kReservedWindowConstants[k][c]);
    const RasterInputs& r = inputs.raster;
    if (ps.parm_gen_pos >= 64) {
      run.error = "fragment stage: the generated parameter's register " + std::to_string(ps.parm_gen_pos) +
                  " is not a register";
      return run;
    }
    fragment.SetRegister(ps.parm_gen_pos, {r.frontFacing ? r.windowX : -r.windowX, r.windowY, r.pointS, r.pointT});
  }
  for (uint32_t i = 0; i < ps.numPsInSemantics && i < SC_PS_IN_SEMANTICS; ++i) {
    const HwSemantic& in = ps.psInSemantics[i];
    const HwSemantic* out = nullptr;
    for (uint32_t o = 0; o < vs.numVsOutSemantics && o < SC_VS_OUT_SEMANTICS; ++o) {
      const HwSemantic& s = vs.vsOutSemantics[o];
      if (s.Usage == in.Usage && s.UsageIdx == in.UsageIdx && s.Usage != 0 && s.Usage != 1) out = &s;
    }
    // An input no vertex output feeds (a varying the vertex stage declares
    // but never writes) holds no value: a colour computed from it ends the
    // run.
    if (out == nullptr) {
      fragment.SetRegisterWithoutValue(static_cast<uint8_t>(in.HwReg),
                                       "pixel input R" + std::to_string(static_cast<uint8_t>(in.HwReg)) +
                                           " of semantic usage " + std::to_string(in.Usage) + " index " +
                                           std::to_string(in.UsageIdx) + ", which no vertex output feeds");
      continue;
    }
    auto ex = run.vertexExports.find(static_cast<uint8_t>(out->HwReg));
    const uint32_t kind = in.InputFlags & HW_SEMANTIC_DEFAULT_VAL_MASK;
    MachineVec4 value{};
    uint32_t withoutValue = 0;
    for (uint32_t c = 0; c < 4; ++c) {
      const uint32_t sel = in.Swizzle[c];
      value[c] = DefaultChannel(kind, c);
      if (sel > 3) continue;
      // The exported channel, when the vertex output semantic declares it
      // and the vertex stage wrote it; otherwise the input's default.
      if (out->Swizzle[sel] > 3 || ex == run.vertexExports.end() || (ex->second.lanes >> out->Swizzle[sel] & 1u) == 0)
        continue;
      value[c] = ex->second.value[out->Swizzle[sel]];
      if (ex->second.withoutValue >> out->Swizzle[sel] & 1u) withoutValue |= 1u << c;
    }
    fragment.SetRegister(static_cast<uint8_t>(in.HwReg), value);
    // A lane the vertex stage exported from a value nothing gave holds none
    // here either: a colour computed from it ends the run.
    for (uint32_t c = 0; c < 4; ++c)
      if (withoutValue >> c & 1u)
        fragment.SetRegisterLaneWithoutValue(static_cast<uint8_t>(in.HwReg), c, ex->second.origin);
  }
  if (!fragment.Run(ps.common.code, ps.common.CodeLenInByte, ps.common.uNumCfInstructions, error)) {
    run.error = "fragment stage: " + error;
    return run;
  }
  for (const auto& [target, value] : fragment.Exports())
    if (target < 4) run.colours[target] = value;
  run.discarded = fragment.Killed();
  run.callsRun[1] = fragment.CallsRun();
  run.ok = true;
  return run;
}

void ForEachCodeOrigin(const std::string& vertexSource, const std::string& fragmentSource,
                       const MachineCodeInputs& inputs, const std::function<void(const MachineCodeRun&)>& check) {
  for (const CodeOrigin origin : kCodeOrigins) {
    SCOPED_TRACE(std::string("machine code: ") + CodeOriginName(origin));
    MachineCodeInputs in = inputs;
    in.origin = origin;
    check(RunMachineCode(vertexSource, fragmentSource, in));
  }
}

std::string KnownFaultShows(const std::string& vertexSource, const std::string& fragmentSource,
                            const MachineCodeInputs& inputs, const Vec4& expected, uint32_t output,
                            uint32_t channels) {
  for (const CodeOrigin origin : kCodeOrigins) {
    MachineCodeInputs in = inputs;
    in.origin = origin;
    const MachineCodeRun run = RunMachineCode(vertexSource, fragmentSource, in);
    std::string shows = run.ok ? "" : run.error;
    const Vec4 got = run.Colour(output);
    for (uint32_t k = 0; run.ok && k < channels && k < 4 && shows.empty(); ++k) {
      if (got[k] == expected[k]) continue;
      char b[160];
      std::snprintf(b, sizeof b, "colour %u (%g, %g, %g, %g)", output, static_cast<double>(got[0]),
                    static_cast<double>(got[1]), static_cast<double>(got[2]), static_cast<double>(got[3]));
      shows = b;
    }
    if (!shows.empty()) return std::string(CodeOriginName(origin)) + ": " + shows;
  }
  return "";
}

ConstantTableCheck CheckDriverConstantTables(const std::string& vertexSource, const std::string& fragmentSource) {
  ConstantTableCheck check;
  Entry e;
  std::string log;
  if (!e.Build(vertexSource, fragmentSource, log, check.error)) return check;
  check.linked = true;
  struct Stage {
    const char* name;
    uint32_t variants;
    const _sh_code_stream_t* code;
    _sh_constant_info_t* const* tables;
    const uint32_t* counts;
  };
  const _linker_data2_t& d = *e.data;
  for (const Stage& s : {Stage{"vertex", d.num_vertex_variants, d.vertex_code, d.vs_constants, d.num_vs_constants},
                         Stage{"fragment", d.num_fragment_variants, d.fragment_code, d.fs_constants, d.num_fs_constants}}) {
    for (uint32_t v = 0; v < s.variants && v < SH_MAX_VARIANTS; ++v) {
      const std::string stage = std::string(s.name) + " variant " + std::to_string(v);
      const KeptRecord* k = RecordOfStream(e, s.code[v]);
      if (k == nullptr) {
        check.error = "no stage record has the code of the " + stage;
        return check;
      }
      const std::vector<PlacedConstant> placed = PlacedConstants(*k);
      check.placed += static_cast<uint32_t>(placed.size());
      for (uint32_t i = 0; s.tables[v] != nullptr && i < s.counts[v]; ++i) {
        ConstantFile file;
        if (EntryFile(s.tables[v][i], file)) ++check.entries;
      }
      ConstantsFromTable(placed, s.tables[v], s.counts[v], stage, check.faults);
    }
  }
  return check;
}

void ExpectNearUlps(const Vec4& actual, const Vec4& expected, uint32_t ulps, const std::string& what) {
  for (int c = 0; c < 4; ++c) {
    const float a = actual[c], x = expected[c];
    bool near = false;
    if (std::isnan(a) || std::isnan(x)) {
      near = std::isnan(a) && std::isnan(x);
    } else if (a == x) {
      near = true;
    } else if (ulps > 0 && std::signbit(a) == std::signbit(x)) {
      int32_t ia, ix;
      std::memcpy(&ia, &a, 4);
      std::memcpy(&ix, &x, 4);
      const int64_t d = int64_t{ia} - int64_t{ix};
      near = (d < 0 ? -d : d) <= ulps;
    }
    EXPECT_TRUE(near) << what << ": channel " << "xyzw"[c] << " is " << a << ", expected " << x;
  }
}

}  // namespace vxtest
