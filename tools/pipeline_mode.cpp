/*
 * Takes one vertex and one fragment source from disk to a reloaded program binary, printing each
 * step under its own heading. Compile, link and binary go through one function table filled by
 * scGetClientAPIFunctions; the IL and machine-code printers are called directly and report through
 * the two print callbacks. The link needs both compiled objects, and the listings, summary and
 * binary need the linker data of a link that returned 0. The objects, linker data and IL streams
 * are held to the end and released together.
 */
#include "tools/pipeline_mode.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "il_disassemble_shader.h"
#include "include/program_binary.h"
#include "include/sc_client_api.h"
#include "platform/debug_files.h"
#include "platform/pvx.h"
#include "sc_interface.h"
#include "tools/driver_defaults.h"

namespace {

constexpr size_t kMaxSourceBytes = 1 << 20;

void Section(const char* name) { std::printf("== %s\n", name); }

// Ends the text with a newline if it lacks one, so that the next heading starts on its own line.
// Empty text prints nothing.
void PrintText(const char* text) {
  std::fputs(text, stdout);
  const size_t n = std::strlen(text);
  if (n != 0 && text[n - 1] != '\n') std::fputs("\n", stdout);
}

// Print callbacks: the IL printer writes to standard output, the machine-code
// listing into a string (its lines are counted for the summary).
void PrintToStdout(void*, const char* prefix, const char* format, va_list args) {
  if (prefix != nullptr) std::fputs(prefix, stdout);
  std::vprintf(format, args);
}

// Formats twice: the first pass only measures, the second fills a buffer of that size. The first
// pass works on a copy because a va_list cannot be read again once vsnprintf has consumed it. For
// "%u" with 42, n is 2, the buffer has 3 bytes with the terminator, and 2 are appended.
void PrintToString(void* context, const char* prefix, const char* format, va_list args) {
  auto* out = static_cast<std::string*>(context);
  if (prefix != nullptr) *out += prefix;
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return;
  std::vector<char> buffer(static_cast<size_t>(n) + 1);
  std::vsnprintf(buffer.data(), buffer.size(), format, args);
  out->append(buffer.data(), static_cast<size_t>(n));
}

// The listing of one code stream and its instruction count (the listing's
// numbered instruction lines).
std::string Listing(const _sh_code_stream_t& stream, uint32_t shaderType, uint32_t* instructions) {
  auto record = std::make_unique<_SC_HWSHADER>();
  // Zeroed first, so that the fields not set below read as zero to the printer.
  std::memset(record.get(), 0, sizeof *record);
  record->uShaderType = shaderType;
  record->eInstSet = SC_TARGET_ZENTHO;
  record->CodeLenInByte = stream.size < SC_CODE_AREA_BYTES ? stream.size : SC_CODE_AREA_BYTES;
  std::string text;
  if (stream.code != nullptr) {
    SCDumpHwShader(&text, record.get(), stream.code, nullptr, &PrintToString);
  }
  *instructions = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    size_t i = at;
    while (i < end && text[i] == ' ') ++i;
    // Counts a line only when at least one leading space is followed by a digit: "  12 ADD"
    // counts, "12 ADD" in the first column does not. A change in the printer's indentation would
    // change the totals.
    if (i > at && i < end && text[i] >= '0' && text[i] <= '9') ++*instructions;
    // Without a closing newline end is text.size(), so this steps past the end and stops the loop.
    at = end + 1;
  }
  return text;
}

const char* KindName(uint32_t kind) {
  switch (kind) {
    case SH_VARIANT_VERTEX_BIN_FIRST_PASS: return "binning first pass";
    case SH_VARIANT_VERTEX_BIN_SECOND_PASS: return "binning second pass";
    case SH_VARIANT_VERTEX: return "vertex";
    case SH_VARIANT_FRAGMENT: return "fragment";
    default: return "vertex variant";
  }
}

// Describes a stage by its first code stream, variant 0; the zeros stand if the stage has none.
struct StageSummary {
  uint32_t codeBytes = 0;
  uint32_t registers = 0;
  uint32_t instructions = 0;
  uint32_t constants = 0;
};

// The caller releases the result with os_free. The size is dropped and RunPipeline measures the
// text with strlen, so a source ends at its first zero byte.
char* ReadSource(const std::string& path) {
  size_t size = 0;
  char* text = pvx::ReadRegularFile(path.c_str(), kMaxSourceBytes, &size);
  if (text == nullptr) {
    std::fprintf(stderr,
                 "vornixc: cannot read '%s' (it must be a readable regular file of at most %zu "
                 "bytes)\n",
                 path.c_str(), kMaxSourceBytes);
  }
  return text;
}

}  // namespace

int RunPipeline(const std::string& vertexPath, const std::string& fragmentPath,
                uint32_t targetSelector) {
  char* sources[2] = {ReadSource(vertexPath), ReadSource(fragmentPath)};
  if (sources[0] == nullptr || sources[1] == nullptr) {
    os_free(sources[0]);
    os_free(sources[1]);
    return 2;
  }
  scClientAPIFunctions api{};
  scGetClientAPIFunctions(&api);
  const _panelSettings_t panel = vornix_defaults::PanelSettings();
  const _sh_target_settings_t target = vornix_defaults::TargetSettings(targetSelector);

  SCL_Compiled_Program* objects[2] = {};
  const char* names[2] = {"vertex compile log", "fragment compile log"};
  std::vector<char> log(64 * 1024);
  // The fragment stage is compiled even when the vertex stage failed, so one run shows both logs.
  for (uint32_t stage = 0; stage < 2; ++stage) {
    const int32_t length = static_cast<int32_t>(std::strlen(sources[stage]));
    // An empty file is no shader; the entry refuses it without a log.
    log[0] = '\0';
    objects[stage] = api.compileShaderSource(stage, sources[stage], length, log.data(),
                                             static_cast<int32_t>(log.size()), &panel, &target);
    Section(names[stage]);
    if (objects[stage] == nullptr && log[0] == '\0') {
      PrintText(stage == 0 ? "Vertex shader compilation failed.\n"
                           : "Fragment shader compilation failed.\n");
    }
    PrintText(log.data());
  }
  os_free(sources[0]);
  os_free(sources[1]);
  // Failure is the default; only a link that returns 0 clears it, and a failed build or reload of
  // the binary below sets it again.
  int status = 1;
  _linker_data2_t* data = nullptr;
  uint32_t* il[2] = {};
  uint32_t ilCount[2] = {};
  if (objects[0] != nullptr && objects[1] != nullptr) {
    _sh_stats_t stats[2];
    const int32_t linked = api.linkShaders(
        &data, log.data(), static_cast<int32_t>(log.size()), &stats[0], &stats[1], &ilCount[0],
        &il[0], &ilCount[1], &il[1], objects[0], objects[1], &panel, &target, nullptr, nullptr,
        nullptr);
    Section("link log");
    PrintText(log.data());
    if (linked == 0) status = 0;
  }

  if (status == 0) {
    const ILPrintCallback print = &PrintToStdout;
    Section("vertex IL");
    ILDisassembleShader(nullptr, il[0], ilCount[0], &print);
    Section("fragment IL");
    ILDisassembleShader(nullptr, il[1], ilCount[1], &print);

    StageSummary vs, fs;
    // Caps the reported count so that at most SH_MAX_VARIANTS streams are read; the summary's last
    // line prints the uncapped number.
    const uint32_t vertexVariants =
        data->num_vertex_variants < SH_MAX_VARIANTS ? data->num_vertex_variants : SH_MAX_VARIANTS;
    for (uint32_t i = 0; i < vertexVariants; ++i) {
      const _sh_code_stream_t& s = data->vertex_code[i];
      uint32_t instructions = 0;
      const std::string listing = Listing(s, 0, &instructions);
      std::printf("== vertex_code[%u] (%s, kind %u, %u bytes)\n", i, KindName(s.kind), s.kind,
                  s.size);
      PrintText(listing.c_str());
      // Variant 0 stands for the stage in the summary. The control word holds the register count
      // less one, so a word of 3 is shown as 4 registers.
      if (i == 0) {
        vs = {s.size, data->vertex_cntl[0].words[SH_VCNTL_ZENTHO_NUM_REGS_MINUS_1] + 1,
              instructions, data->num_vs_constants[0]};
      }
    }
    const uint32_t fragmentVariants = data->num_fragment_variants < SH_MAX_VARIANTS
                                          ? data->num_fragment_variants
                                          : SH_MAX_VARIANTS;
    for (uint32_t i = 0; i < fragmentVariants; ++i) {
      const _sh_code_stream_t& s = data->fragment_code[i];
      uint32_t instructions = 0;
      const std::string listing = Listing(s, 1, &instructions);
      std::printf("== fragment_code[%u] (%s, kind %u, %u bytes)\n", i, KindName(s.kind), s.kind,
                  s.size);
      PrintText(listing.c_str());
      if (i == 0) {
        fs = {s.size, data->fragment_cntl[0].words[SH_FCNTL_ZENTHO_NUM_REGS_MINUS_1] + 1,
              instructions, data->num_fs_constants[0]};
      }
    }

    Section("summary");
    const StageSummary* stages[2] = {&vs, &fs};
    for (uint32_t stage = 0; stage < 2; ++stage) {
      const StageSummary& s = *stages[stage];
      std::printf("%s: %u code bytes, %u registers, %u instructions, %u used constants\n",
                  stage == 0 ? "vertex" : "fragment", s.codeBytes, s.registers, s.instructions,
                  s.constants);
    }
    std::printf("program: %u attributes, %u varyings, %u uniforms, %u samplers, %u vertex variants\n",
                data->num_attributes, data->num_varyings, data->num_uniforms, data->num_samplers,
                data->num_vertex_variants);

    Section("program binary");
    uint32_t size = 0;
    void* binary = nullptr;
    // The driver stores one integer of its own per attribute: here its index.
    std::vector<int> attributeInts(data->num_attributes);
    for (uint32_t a = 0; a < data->num_attributes; ++a) attributeInts[a] = static_cast<int>(a);
    const int built =
        api.buildProgramBinary(data, attributeInts.data(), nullptr, nullptr, &size, &binary);
    if (built != 0) {
      std::printf("build failed (%d)\n", built);
      status = 1;
    } else {
      _linker_data2_t* loaded = nullptr;
      char* strings[2] = {};
      // The extra element keeps the buffer from being empty: with 0 attributes the size is 1 and
      // data() still points at an int.
      std::vector<int> reloadedInts(attributeInts.size() + 1);
      const int reloaded = api.loadProgramBinary(size, binary, &loaded,
                                                 static_cast<int>(reloadedInts.size()),
                                                 reloadedInts.data(), &strings[0], &strings[1]);
      std::printf("%u bytes, reload result %d\n", size, reloaded);
      if (reloaded != 0) status = 1;
      api.freeLinkerData(loaded);
      os_free(strings[0]);
      os_free(strings[1]);
      api.destroyProgramBinary(binary);
    }
  }
  // Every path past the file check ends here. After a failed compile some of these pointers are
  // still the nulls they were initialised with. releaseCompiler stays last, after every other call
  // through the table.
  api.freeLinkerData(data);
  api.freeILStreams(il[0], il[1]);
  api.freeShaderObject(objects[0]);
  api.freeShaderObject(objects[1]);
  api.releaseCompiler();
  return status;
}
