#include "driver/debug_dumps.h"

#include <cstring>

#include "backend/ir/debug_dump.h"
#include "backend/target/zent_disassembler.h"
#include "driver/scl_state.h"
#include "include/il_disassemble_shader.h"
#include "platform/debug_files.h"
#include "platform/pvx.h"

uint32_t vsShaderNum = 0;
uint32_t fsShaderNum = 0;
int32_t scDevShaderNum = -1;
uint32_t g_shaderSubstCounter = 0;
FILE* g_disassemblyDumpFile = nullptr;

const float shaderSubstColors[kShaderSubstColorCount][3] = {
    {0, 0, 1},       {0, 1, 0},       {1, 0, 0},       {0, 1, 1},       {1, 1, 0},
    {1, 0, 1},       {0, 0, 0.5f},    {0, 0.5f, 0},    {0.5f, 0, 0},    {0, 0.5f, 0.5f},
    {0.5f, 0.5f, 0}, {0.5f, 0, 0.5f}, {0, 0, 0.75f},   {0, 0.75f, 0},   {0.75f, 0, 0},
    {0, 0.75f, 0.75f}, {0.75f, 0.75f, 0}, {0.75f, 0, 0.75f}, {0, 0, 0.25f}, {0, 0.25f, 0},
    {0.25f, 0, 0},   {0, 0.25f, 0.25f}, {0.25f, 0.25f, 0}, {0.25f, 0, 0.25f},
};

const char trivialFS[] =
    "void main(void)            \n"
    "{                          \n"
    "    gl_FragColor.r = %1.2f;\n"
    "    gl_FragColor.g = %1.2f;\n"
    "    gl_FragColor.b = %1.2f;\n"
    "    gl_FragColor.a = 1.0;  \n"
    "}\n";
static_assert(sizeof trivialFS == kTrivialFSBufferSize, "trivial shader buffer");

const char kGeneratedILBanner[] = "                              --- Generated IL ---\n\n";
const char kPatchedILBanner[] = "                               --- Patched IL ---\n\n";
const char kDeTolvizedILBanner[] = "                               --- De-Tolvized IL ---\n\n";

namespace {

constexpr const char kLogTag[] = "Vornix-SC";
constexpr const char kSeparator[] = "\n\n=====================================================\n";
constexpr const char kClosingSeparator[] = "\n=====================================================\n";

void StarLine(FILE* f) {
  for (int i = 0; i < 80; ++i) fputc('*', f);
  fputc('\n', f);
}

// A panel path lies under the debugging directory and has no ".." component.
bool IsAllowedPanelPath(const char* path) {
  const size_t prefix = sizeof pvx::kGpuDir - 1;
  if (std::strncmp(path, pvx::kGpuDir, prefix) != 0) return false;
  const char* p = path + prefix;
  while (*p != '\0') {
    const char* end = std::strchr(p, '/');
    const size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
    if (n == 2 && p[0] == '.' && p[1] == '.') return false;
    if (end == nullptr) break;
    p = end + 1;
  }
  return true;
}

// "/data/vendor/gpu/GLSL_<VS|FS>_<hash>_<kind>.txt".
void SourceFilePath(char (&path)[256], uint32_t stage, uint32_t hash, const char* kind) {
  char name[32];
  os_snprintf(name, sizeof name, "GLSL_%s_%08x_%s.txt", stage == 0 ? "VS" : "FS", hash, kind);
  os_strlcpy(path, pvx::kGpuDir, sizeof path);
  os_strlcat(path, name, sizeof path);
}

void DumpShaderSource(const SCL_Compiled_Program* object, const sclCompilerParams& params,
                      uint32_t stage) {
  if (!params.logToFiles || object == nullptr) return;
  FILE* f = OpenStageLog(params, stage);
  if (f == nullptr) return;
  const char* source = object->source != nullptr ? object->source : "";
  StarLine(f);
  if (stage == 0) {
    fprintf(f, "                        --- GLSL vertex shader #%d ---\n\n",
            static_cast<int>(vsShaderNum++));
  } else {
    fprintf(f, "                        --- GLSL fragment shader #%d ---\n\n",
            static_cast<int>(fsShaderNum++));
  }
  const _cached_shader_logging_t* cache = params.cacheLogging;
  if (cache != nullptr && cache->key != nullptr) {
    fputs("Shader Cache Key = ", f);
    for (uint32_t i = 0; i < cache->keyLength; ++i) fprintf(f, "%02X", cache->key[i]);
  }
  fprintf(f, "\nHash: %08X\n", CalcShaderSourceHash(source));
  fputs(source, f);
  fputs("\n\n", f);
  fclose(f);
}

void LogHwShader(const sclCompilerParams& params, uint32_t stage, CompilerExternal* handle,
                 const _SC_SRCSHADER* source, const _SC_HWSHADER* record) {
  if (!params.logToFiles) return;
  FILE* f = OpenStageLog(params, stage);
  if (f == nullptr) return;
  if (source != nullptr) {
    DumpSrcShaderData(handle, source, f);
    fputs(kSeparator, f);
    fflush(f);
  }
  ZenthoDisassembleShader(handle, record, nullptr, f);
  fclose(f);
}

void DisassembleShader(CompilerExternal* handle, const _SC_HWSHADER* record, const void* code,
                       FILE* file, const char* banner) {
  if (file == nullptr) return;
  g_disassemblyDumpFile = file;
  const PrintCallback print[1] = {&DumpDisassembly};
  fputs(kSeparator, file);
  fputs(banner, file);
  if (record != nullptr) {
    // The length comes from the record; the listing never reads past the
    // code area, whether the code is the record's own or a separate copy.
    unsigned length = record->CodeLenInByte;
    if (length > SC_CODE_AREA_BYTES) length = SC_CODE_AREA_BYTES;
    const void* image = code != nullptr ? code : static_cast<const void*>(record->code);
    ZentDisassembler disassembler;
    disassembler.Disassemble(static_cast<const uint64_t*>(image), length, 0, handle, print,
                             false);
  }
  fputs(kSeparator, file);
  fputs("MetaData from SC:\n\n", file);
  if (record != nullptr && record->eInstSet == SC_TARGET_ZENTHO) {
    if (record->uShaderType == 1) {
      DumpPSDataZentho(handle, record, print);
    } else if (record->uShaderType == 0) {
      DumpVSDataZentho(handle, record, print);
    }
  }
  fputs(kClosingSeparator, file);
  fflush(file);
  // The caller may close the file next; no later print may reach it.
  g_disassemblyDumpFile = nullptr;
}

}  // namespace

void OGLDumpString(void* context, const char*, const char* format, va_list args) {
  if (context == nullptr || format == nullptr) return;
  vfprintf(static_cast<FILE*>(context), format, args);
}

void DumpDisassembly(void*, const char* prefix, const char* format, va_list args) {
  FILE* f = g_disassemblyDumpFile;
  if (f == nullptr) return;
  if (prefix != nullptr) fputs(prefix, f);
  if (format != nullptr) vfprintf(f, format, args);
}

FILE* OpenPanelPath(const char* path) {
  if (path == nullptr) return nullptr;
  if (!IsAllowedPanelPath(path)) {
    os_alog(2, kLogTag, nullptr, __LINE__, "OpenPanelPath",
            "debugging path outside %s skipped: %s", pvx::kGpuDir, path);
    return nullptr;
  }
  return pvx::OpenFileForWrite(path, true);
}

FILE* OpenStageLog(const sclCompilerParams& params, uint32_t stage) {
  if (!params.logToFiles) return nullptr;
  return OpenPanelPath(stage == 0 ? params.vertexLogPath : params.fragmentLogPath);
}

void ApplySourceSwitches(uint32_t stage, const char* source, uint32_t sourceLength,
                         const _panelSettings_t* panel, SourceSwitchResult* result) {
  *result = SourceSwitchResult{};
  if (source == nullptr) return;
  // The caller's length is trusted no further than the text's NUL.
  const uint32_t length = static_cast<uint32_t>(strnlen(source, sourceLength));
  result->text = source;
  result->length = length;
  if (panel == nullptr) return;
  const uint32_t hash = CalcShaderSourceHash(source, length);
  char path[256];

  if (panel->sourceFlags & SH_PANEL_SOURCE_DUMP) {
    SourceFilePath(path, stage, hash, "Orig");
    if (FILE* f = pvx::OpenFileForWrite(path, false)) {
      fwrite(source, 1, length, f);
      fclose(f);
    }
  }
  if (stage == 1 && (panel->sourceFlags & SH_PANEL_SOURCE_TRIVIAL_FRAGMENT)) {
    const float* rgb = shaderSubstColors[g_shaderSubstCounter % kShaderSubstColorCount];
    char* text = static_cast<char*>(os_malloc(kTrivialFSBufferSize));
    if (text != nullptr) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
      const int n = os_snprintf(text, kTrivialFSBufferSize, trivialFS, static_cast<double>(rgb[0]),
                                static_cast<double>(rgb[1]), static_cast<double>(rgb[2]));
#pragma GCC diagnostic pop
      // The object takes the formatted text's length, not the buffer's.
      if (n >= 0 && static_cast<uint32_t>(n) < kTrivialFSBufferSize) {
        result->replacement = text;
        result->text = text;
        result->length = static_cast<uint32_t>(n);
      } else {
        os_free(text);
      }
    }
    ++g_shaderSubstCounter;
  }
  if (panel->sourceFlags & SH_PANEL_SOURCE_REPLACE) {
    SourceFilePath(path, stage, hash, "Subst");
    size_t size = 0;
    char* text = pvx::ReadRegularFile(path, kMaxReplacementFileBytes, &size);
    if (text != nullptr) {
      // A file replacement wins over the trivial shader, which is freed.
      os_free(result->replacement);
      result->replacement = text;
      result->text = text;
      result->length = static_cast<uint32_t>(size);
    }
  }
  if (result->replacement == nullptr) return;
  const uint32_t replacementHash = CalcShaderSourceHash(result->replacement);
  os_alog(2, kLogTag, nullptr, __LINE__, "ApplySourceSwitches",
          "%s shader 0x%08X substituted with 0x%08X", stage == 0 ? "vertex" : "fragment", hash,
          replacementHash);
  if (panel->logFlags & SH_PANEL_LOG_TO_FILES) {
    if (FILE* f = OpenPanelPath(stage == 0 ? panel->vertexLogPath : panel->fragmentLogPath)) {
      StarLine(f);
      fprintf(f, "**                Substituting shader 0x%08X with 0x%08X              **\n", hash,
              replacementHash);
      StarLine(f);
      fputs("\n\n", f);
      fclose(f);
    }
  }
}

void ReleaseSourceSwitches(SourceSwitchResult* result) {
  os_free(result->replacement);
  *result = SourceSwitchResult{};
}

void DumpVertexShader(const SCL_Compiled_Program* object, const sclCompilerParams& params) {
  DumpShaderSource(object, params, 0);
}

void DumpFragmentShader(const SCL_Compiled_Program* object, const sclCompilerParams& params) {
  DumpShaderSource(object, params, 1);
}

void DumpScDevShaderPair(const sclInputShaderPair* pair, const sclCompilerParams& params) {
  if (!params.dumpShaderPairs || pair == nullptr) return;
  FILE* f = OpenPanelPath(params.shaderPairPath);
  if (f == nullptr) return;
  const int n = ++scDevShaderNum;
  const char* prefix = params.shaderPairPrefix != nullptr ? params.shaderPairPrefix : "";
  const char* vs = pair->vertex != nullptr && pair->vertex->source ? pair->vertex->source : "";
  const char* fs =
      pair->fragment != nullptr && pair->fragment->source ? pair->fragment->source : "";
  fprintf(f, "Shaderpair: %s%03d\n", prefix, n);
  fprintf(f, "\nvertexshader: vs%03d\n\n", n);
  fprintf(f, "%s\n", vs);
  fputs("end\n", f);
  fprintf(f, "\npixelshader: fs%03d\n\n", n);
  fprintf(f, "%s\n", fs);
  fputs("end\n", f);
  fclose(f);
}

void LogStageIL(const sclCompilerParams& params, uint32_t stage, const char* banner,
                const uint32_t* tokens, uint32_t count) {
  FILE* f = OpenStageLog(params, stage);
  if (f == nullptr) return;
  fputs(banner, f);
  zr_dumpIL(tokens, count, f);
  fclose(f);
}

void DumpPairIL(const sclCompilerParams& params, uint32_t stage, const uint32_t* tokens,
                uint32_t count) {
  if (!params.dumpShaderPairs) return;
  FILE* f = pvx::OpenFileForWrite(stage == 0 ? "vert_il" : "frag_il", stage != 0);
  if (f == nullptr) return;
  zr_dumpIL(tokens, count, f);
  fclose(f);
}

void LogVsHwShader(const sclCompilerParams& params, CompilerExternal* handle,
                   const _SC_SRCSHADER* source, const _SC_HWSHADER* record) {
  LogHwShader(params, 0, handle, source, record);
}

void LogFsHwShader(const sclCompilerParams& params, CompilerExternal* handle,
                   const _SC_SRCSHADER* source, const _SC_HWSHADER* record) {
  LogHwShader(params, 1, handle, source, record);
}

void ZenthoDisassembleShader(CompilerExternal* handle, const _SC_HWSHADER* record,
                             const void* code, FILE* file) {
  DisassembleShader(handle, record, code, file, "Disassembled Zentho Shader:\n\n");
}

void TolviDisassembleShader(CompilerExternal* handle, const _SC_HWSHADER* record,
                            const void* code, FILE* file) {
  DisassembleShader(handle, record, code, file, "Disassembled Tolvi Shader:\n\n");
}

void DumpSrcShaderData(CompilerExternal* handle, const _SC_SRCSHADER* source, FILE* file) {
  if (file == nullptr) return;
  g_disassemblyDumpFile = file;
  const PrintCallback print[1] = {&DumpDisassembly};
  fputs(kSeparator, file);
  fputs("Src Shader:\n\n", file);
  DumpSrcShaderData(static_cast<void*>(handle), source, print);
  g_disassemblyDumpFile = nullptr;
}

extern "C" {

void zr_dumpIL(const uint32_t* tokens, uint32_t count, FILE* file) {
  if (file == nullptr) return;
  if (tokens != nullptr && count != 0) {
    const ILPrintCallback print[1] = {&OGLDumpString};
    ILDisassembleShader(file, tokens, count, print);
  }
  fflush(file);
}

void xyz(const uint32_t* tokens, uint32_t count, FILE* file) { zr_dumpIL(tokens, count, file); }

}  // extern "C"
