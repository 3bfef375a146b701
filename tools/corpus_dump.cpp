// vornix_corpus_dump: runs a fixed corpus of shader pairs through the client
// entry table and writes everything the driver receives for each one as text:
// the compile and link logs, the final IL streams, every variant's machine
// code words, the stage records, constants, patches and the whole linker
// data (pointers replaced by what they point at), the statistics and the
// program binary. Two builds that compile every program alike give
// byte-identical files, so `cmp` of two runs shows any change of result.
//
//   vornix_corpus_dump OUTFILE [--examples DIR] [--seeds N] [--per-family K]
//
// The corpus: the seed programs of tools/seed_programs.h, the example pairs
// of DIR (when given) and the generated programs of seeds 1..N (default 10)
// with K programs per family and version (default 10), each pair compiled
// for profile selectors 0 (Zentho) and 3 (later generation). The last line
// of standard output counts the pairs and those that linked. Exit status 0
// when the file was written, 1 when it could not be, 2 for bad arguments.
#include <cinttypes>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "include/program_binary.h"
#include "include/sc_client_api.h"
#include "tests/support/program_generator.h"
#include "tools/driver_defaults.h"
#include "tools/seed_programs.h"

namespace {

// Builds a list of shader pairs, then sends each through compile, link and program-binary building
// via one table of entry points, and writes each result as labelled text. main gathers the pairs,
// and DumpPair handles one pair for one selector, passing the linker data to LinkerData and
// ProgramBinary before it frees anything. The helpers share one output object over a file that
// main opens and closes. Memory addresses must never reach the text, since they differ between
// runs; records that hold pointers are therefore copied and cleared before printing, and what they
// point at is written separately.
constexpr char kUsage[] = "usage: vornix_corpus_dump OUTFILE [--examples DIR] [--seeds N] [--per-family K]\n";

// Borrows the stream: it has no destructor that closes it, so main keeps the FILE open for as long
// as this object is used.
class Out {
 public:
  explicit Out(FILE* f) : f_(f) {}
  // The format attribute counts the implicit this as argument 1, so the format string is 2 and the
  // variadic arguments start at 3.
  void Line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    std::vfprintf(f_, format, args);
    va_end(args);
    std::fputc('\n', f_);
  }
  // Bytes as 32-bit little-endian words (a short tail padded with zeros),
  // eight to a line.
  void Words(const char* label, const void* data, size_t bytes) {
    std::fprintf(f_, "%s (%zu bytes)\n", label, bytes);
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t at = 0; at < bytes; at += 4) {
      uint32_t w = 0;
      // The first byte goes in the lowest bits, whatever the host's byte order. Bytes 01 02 03 04
      // 05 print as 04030201 00000005; the inner bound stops the read at the fifth byte.
      for (size_t k = 0; k < 4 && at + k < bytes; ++k) w |= static_cast<uint32_t>(p[at + k]) << (8 * k);
      // A newline follows the eighth word of a row and also the last word, so the next label
      // starts on its own line. With zero bytes the loop does not run and only the label line
      // appears.
      std::fprintf(f_, (at / 4) % 8 == 7 || at + 4 >= bytes ? "%08" PRIx32 "\n" : "%08" PRIx32 " ", w);
    }
  }
  // A null string and an empty one print differently. The length and the closing "--" mark where
  // the text ends, since logs may contain newlines themselves.
  void Text(const char* label, const char* text) {
    if (text == nullptr) {
      std::fprintf(f_, "%s: (null)\n", label);
      return;
    }
    std::fprintf(f_, "%s: %zu bytes\n%s\n--\n", label, std::strlen(text), text);
  }

 private:
  FILE* f_;
};

// A record's bytes with the pointer fields at `pointers` cleared, so that
// only values are compared; the pointees are written separately.
template <class T, size_t N>
void Record(Out& out, const char* label, const T& record, const size_t (&pointers)[N]) {
  // The whole object is copied bytewise, padding included, so the caller's record stays intact for
  // the later reads through its pointers.
  T copy;
  std::memcpy(&copy, &record, sizeof copy);
  for (size_t off : pointers) std::memset(reinterpret_cast<uint8_t*>(&copy) + off, 0, sizeof(void*));
  out.Words(label, &copy, sizeof copy);
}

// For records written without clearing any field, so T must hold no pointers. The count is in
// elements of T, not bytes, and it is printed even when the array is null.
template <class T>
void Plain(Out& out, const char* label, const T* records, uint32_t count) {
  if (records == nullptr) {
    out.Line("%s: (null), count %u", label, count);
    return;
  }
  out.Words(label, records, sizeof(T) * count);
}

// Accepts null because the active-uniform list is an array of pointers, whose entries are passed
// here unchecked.
void Uniform(Out& out, const char* label, const _sh_uniform_info_t* u) {
  if (u == nullptr) {
    out.Line("%s: (null)", label);
    return;
  }
  Record(out, label, *u, {offsetof(_sh_uniform_info_t, name), offsetof(_sh_uniform_info_t, base_name)});
  out.Text("  name", u->name);
  out.Text("  base_name", u->base_name);
}

// The count is printed before the null check takes effect, so a null list with a nonzero count
// still shows up in the output.
void Uniforms(Out& out, const char* label, const _sh_uniform_info_t* u, uint32_t count) {
  out.Line("%s: %u", label, count);
  for (uint32_t i = 0; i < count && u != nullptr; ++i) Uniform(out, "uniform", &u[i]);
}

void LinkerData(Out& out, const _linker_data2_t& d) {
  // The single pointer fields; the per-variant pointer arrays are cleared in the loop below. A
  // pointer field added to the record has to be added to one of the two, or its address would make
  // two runs of the same build differ.
  static constexpr size_t kPointers[] = {
      offsetof(_linker_data2_t, attributes),       offsetof(_linker_data2_t, uniforms),
      offsetof(_linker_data2_t, samplers),         offsetof(_linker_data2_t, sampler_uniforms),
      offsetof(_linker_data2_t, varyings),         offsetof(_linker_data2_t, varying_elements),
      offsetof(_linker_data2_t, outputs),          offsetof(_linker_data2_t, uniform_buffers),
      offsetof(_linker_data2_t, active_uniforms),  offsetof(_linker_data2_t, active_uniform_buffers),
      offsetof(_linker_data2_t, tf_varying_names), offsetof(_linker_data2_t, tf_varying_name_lengths),
  };
  _linker_data2_t copy;
  std::memcpy(&copy, &d, sizeof copy);
  for (size_t off : kPointers) std::memset(reinterpret_cast<uint8_t*>(&copy) + off, 0, sizeof(void*));
  for (uint32_t v = 0; v < SH_MAX_VARIANTS; ++v) {
    copy.varying_vectors[v] = nullptr;
    copy.vs_constants[v] = nullptr;
    copy.fs_constants[v] = nullptr;
    copy.vertex_patches[v] = nullptr;
    // Only the code pointer is cleared, so the size beside it stays in the printed words.
    copy.vertex_code[v].code = nullptr;
    copy.fragment_code[v].code = nullptr;
  }
  out.Words("linker data", &copy, sizeof copy);

  out.Line("attributes: %u", d.num_attributes);
  for (uint32_t i = 0; i < d.num_attributes && d.attributes != nullptr; ++i) {
    Record(out, "attribute", d.attributes[i], {offsetof(_sh_attribute_info_t, name)});
    out.Text("  name", d.attributes[i].name);
  }
  Uniforms(out, "uniforms", d.uniforms, d.num_uniforms);
  out.Line("samplers: %u", d.num_samplers);
  for (uint32_t i = 0; i < d.num_samplers && d.samplers != nullptr; ++i) {
    Record(out, "sampler", d.samplers[i],
           {offsetof(_sh_sampler_info_t, name), offsetof(_sh_sampler_info_t, base_name)});
    out.Text("  name", d.samplers[i].name);
    out.Text("  base_name", d.samplers[i].base_name);
  }
  // This list has no count of its own; it is walked with the sampler count, one entry for each
  // sampler.
  Uniforms(out, "sampler uniforms", d.sampler_uniforms, d.num_samplers);
  const _sh_varying_info_t* varyingLists[2] = {d.varyings, d.varying_elements};
  const uint32_t varyingCounts[2] = {d.num_varyings, d.num_varying_elements};
  for (uint32_t l = 0; l < 2; ++l) {
    out.Line("%s: %u", l == 0 ? "varyings" : "varying elements", varyingCounts[l]);
    for (uint32_t i = 0; i < varyingCounts[l] && varyingLists[l] != nullptr; ++i) {
      Record(out, "varying", varyingLists[l][i], {offsetof(_sh_varying_info_t, name)});
      out.Text("  name", varyingLists[l][i].name);
    }
  }
  out.Line("outputs: %u", d.num_outputs);
  for (uint32_t i = 0; i < d.num_outputs && d.outputs != nullptr; ++i) {
    Record(out, "output", d.outputs[i], {offsetof(_sh_output_info_t, name), offsetof(_sh_output_info_t, base_name)});
    out.Text("  name", d.outputs[i].name);
    out.Text("  base_name", d.outputs[i].base_name);
  }
  out.Line("uniform buffers: %u", d.num_uniform_buffers);
  for (uint32_t i = 0; i < d.num_uniform_buffers && d.uniform_buffers != nullptr; ++i) {
    const _sh_uniform_buffer_info_t& b = d.uniform_buffers[i];
    Record(out, "uniform buffer", b,
           {offsetof(_sh_uniform_buffer_info_t, name), offsetof(_sh_uniform_buffer_info_t, instance_name),
            offsetof(_sh_uniform_buffer_info_t, members), offsetof(_sh_uniform_buffer_info_t, active_members)});
    out.Text("  name", b.name);
    out.Text("  instance_name", b.instance_name);
    Uniforms(out, "  members", b.members, b.num_members);
    Uniforms(out, "  active members", b.active_members, b.num_active_members);
  }
  out.Line("active uniforms: %u", d.num_active_uniforms);
  for (uint32_t i = 0; i < d.num_active_uniforms && d.active_uniforms != nullptr; ++i) {
    // The entries are pointers, so each uniform is written out in full in place of its address.
    Uniform(out, "active uniform", d.active_uniforms[i]);
  }
  out.Line("active uniform buffers: %u", d.num_active_uniform_buffers);
  for (uint32_t i = 0; i < d.num_active_uniform_buffers && d.active_uniform_buffers != nullptr; ++i) {
    const _sh_uniform_buffer_info_t* b = d.active_uniform_buffers[i];
    out.Text("  active buffer", b == nullptr ? nullptr : b->name);
  }
  out.Line("transform feedback varyings: %u", d.num_tf_varyings);
  // At most 64 names are written, while the line above still gives the full count.
  for (uint32_t i = 0; i < d.num_tf_varyings && i < 64 && d.tf_varying_names != nullptr; ++i) {
    out.Text("  tf name", d.tf_varying_names[i]);
    if (d.tf_varying_name_lengths != nullptr) out.Line("  tf length %u", d.tf_varying_name_lengths[i]);
  }
  // Vectors, constants and patches are written for every variant slot, used or not, but code only
  // for slots below that stage's variant count.
  for (uint32_t v = 0; v < SH_MAX_VARIANTS; ++v) {
    out.Line("variant %u", v);
    Plain(out, "varying vectors", d.varying_vectors[v], d.num_varying_vectors[v]);
    Plain(out, "vertex constants", d.vs_constants[v], d.num_vs_constants[v]);
    Plain(out, "fragment constants", d.fs_constants[v], d.num_fs_constants[v]);
    Plain(out, "vertex patches", d.vertex_patches[v], d.num_vertex_patches[v]);
    if (v < d.num_vertex_variants) Plain(out, "vertex code", d.vertex_code[v].code, d.vertex_code[v].size);
    if (v < d.num_fragment_variants) Plain(out, "fragment code", d.fragment_code[v].code, d.fragment_code[v].size);
  }
}

void ProgramBinary(Out& out, const scClientAPIFunctions& api, _linker_data2_t* data) {
  // One element more than there are attributes, so the vector is not empty when there are none.
  // Each attribute is given its own index: three attributes yield 0, 1, 2 and a trailing 0.
  std::vector<int> attributeInts(data->num_attributes + 1);
  for (uint32_t a = 0; a < data->num_attributes; ++a) attributeInts[a] = static_cast<int>(a);
  uint32_t size = 0;
  void* binary = nullptr;
  const int built = api.buildProgramBinary(data, attributeInts.data(), nullptr, nullptr, &size, &binary);
  out.Line("program binary: result %d", built);
  if (built == 0 && binary != nullptr) out.Words("binary", binary, size);
  api.destroyProgramBinary(binary);
}

// A pair is counted once per selector, so 50 programs run for two selectors count as 100 pairs.
struct Counts {
  uint32_t pairs = 0;
  uint32_t linked = 0;
};

void DumpPair(Out& out, const scClientAPIFunctions& api, const std::string& name, const std::string& vertex,
              const std::string& fragment, uint32_t selector, Counts* counts) {
  const _panelSettings_t panel = vornix_defaults::PanelSettings();
  const _sh_target_settings_t target = vornix_defaults::TargetSettings(selector);
  out.Line("==== %s selector %u", name.c_str(), selector);
  ++counts->pairs;
  std::vector<char> log(64 * 1024);
  SCL_Compiled_Program* objects[2] = {};
  const std::string* texts[2] = {&vertex, &fragment};
  // Both stages are compiled even when the vertex one yields no object, so the fragment log is
  // always in the output.
  for (uint32_t stage = 0; stage < 2; ++stage) {
    // The buffer is reused, and clearing it keeps an earlier call's text from appearing under this
    // one if the call writes no log.
    std::memset(log.data(), 0, log.size());
    objects[stage] = api.compileShaderSource(stage, texts[stage]->c_str(), static_cast<int32_t>(texts[stage]->size()),
                                             log.data(), static_cast<int32_t>(log.size()), &panel, &target);
    out.Line("compile %s: %s", stage == 0 ? "vertex" : "fragment", objects[stage] != nullptr ? "object" : "none");
    out.Text("log", log.data());
  }
  if (objects[0] != nullptr && objects[1] != nullptr) {
    _linker_data2_t* data = nullptr;
    uint32_t* il[2] = {};
    uint32_t ilCount[2] = {};
    _sh_stats_t stats[2];
    // Clearing the raw bytes gives padding and unwritten fields a fixed value, as Words prints the
    // structures whole.
    std::memset(stats, 0, sizeof stats);
    std::memset(log.data(), 0, log.size());
    const int32_t linked = api.linkShaders(&data, log.data(), static_cast<int32_t>(log.size()), &stats[0], &stats[1],
                                           &ilCount[0], &il[0], &ilCount[1], &il[1], objects[0], objects[1], &panel,
                                           &target, nullptr, nullptr, nullptr);
    out.Line("link: %d", linked);
    out.Text("log", log.data());
    out.Words("vertex stats", &stats[0], sizeof stats[0]);
    out.Words("fragment stats", &stats[1], sizeof stats[1]);
    // IL is written whatever the link returned, as long as a stream was handed back. The counts
    // are in 32-bit words, hence the factor of 4.
    for (uint32_t stage = 0; stage < 2; ++stage) {
      if (il[stage] != nullptr) out.Words(stage == 0 ? "vertex IL" : "fragment IL", il[stage], ilCount[stage] * 4u);
    }
    // Linker data is dumped even after a failed link if there is any. Only result 0 together with
    // non-null data counts as linked and goes on to the program binary.
    if (data != nullptr) {
      if (linked == 0) ++counts->linked;
      LinkerData(out, *data);
      if (linked == 0) ProgramBinary(out, api, data);
    }
    // Freed only here, after LinkerData and ProgramBinary have finished reading through its
    // pointers.
    api.freeLinkerData(data);
    api.freeILStreams(il[0], il[1]);
  }
  api.freeShaderObject(objects[0]);
  api.freeShaderObject(objects[1]);
}

// Accepts whole decimal numbers from 0 to 1000 and leaves *value untouched otherwise. "12x" fails
// because parsing stops at the x, an empty string because no digit was consumed, and a number too
// big for long because strtol clamps it above 1000.
bool ParseCount(const char* text, int* value) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < 0 || v > 1000) return false;
  *value = static_cast<int>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::vector<vornix_seeds::ShaderPair> pairs = vornix_seeds::SeedPrograms();
  int seeds = 10;
  int perFamily = 10;
  // Options come in name and value pairs after the output path, so the step is two and a name
  // without a value ends in the usage text.
  for (int i = 2; i < argc; i += 2) {
    const std::string option = argv[i];
    if (i + 1 >= argc) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    if (option == "--examples") {
      if (!vornix_seeds::AppendExamplePairs(argv[i + 1], &pairs)) {
        std::fprintf(stderr, "vornix_corpus_dump: cannot read the example pairs of '%s'\n", argv[i + 1]);
        return 2;
      }
    } else if (option == "--seeds") {
      if (!ParseCount(argv[i + 1], &seeds)) {
        std::fputs(kUsage, stderr);
        return 2;
      }
    } else if (option == "--per-family") {
      if (!ParseCount(argv[i + 1], &perFamily)) {
        std::fputs(kUsage, stderr);
        return 2;
      }
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  // Runs after all options are read, since either count may still change until then. The seed
  // number in the name tells apart programs of the same name from different seeds.
  for (int seed = 1; seed <= seeds; ++seed) {
    for (const vxtest::GeneratedProgram& p : vxtest::GeneratePrograms(static_cast<uint32_t>(seed), perFamily)) {
      pairs.push_back({"seed" + std::to_string(seed) + "_" + p.name, p.vertex, p.fragment});
    }
  }
  // Opened only once the arguments and example pairs have been accepted, because "w" truncates: a
  // mistyped option leaves an existing file as it was.
  FILE* f = std::fopen(argv[1], "w");
  if (f == nullptr) {
    std::fprintf(stderr, "vornix_corpus_dump: cannot write '%s'\n", argv[1]);
    return 1;
  }
  scClientAPIFunctions api{};
  scGetClientAPIFunctions(&api);
  Out out(f);
  Counts counts;
  // All pairs for selector 0 come first, then all for 3. The order of sections is part of the
  // output, so changing it makes files from before and after differ.
  for (const uint32_t selector : {0u, 3u}) {
    for (const vornix_seeds::ShaderPair& p : pairs) DumpPair(out, api, p.name, p.vertex, p.fragment, selector, &counts);
  }
  api.releaseCompiler();
  // Buffered text may reach the file only at this point, so the result of fclose decides the exit
  // status.
  const bool written = std::fclose(f) == 0;
  std::printf("%u pairs, %u linked\n", counts.pairs, counts.linked);
  return written ? 0 : 1;
}
