// The shader, program and cache-statistics records of the shader log file.
// Texts from shaders, info logs and symbol names are always written through
// "%s", never as a format.
#include "frontend/shader_dump.h"

#include <cstdint>

#include "driver_settings.h"
#include "platform/debug_files.h"
#include "sh_interface.h"
#include "sh_link_records.h"

// Appends text records about compiles, links and cache lookups to one log file. Each dump function
// checks its arguments, opens the log, writes the record from top to bottom and closes the file
// before returning, so no stream is kept between calls. The path pointer below is the only
// changeable state; the name tables are constant. Link records take their symbol lists from the
// linker through one shared query helper, which hides empty lists. A return added after the log is
// opened must close it first.
const char* GlslShaderLogFile = "/data/vendor/gpu/glsl_shader_log.txt";

namespace {

constexpr const char kSeparator[] =
    "##################################################################################\n";
// The 2 covers the newline and the terminating zero that sizeof counts, 84 bytes in all.
static_assert(sizeof kSeparator == 82 + 2, "82 '#' and a line end");

// By EShLanguage; the last entry names any other stage.
constexpr const char* kStageNames[] = {"Vertex Shader", "Fragment Shader", "Pack Shader", "Unpack Shader",
                                       "Bad Shader Type"};

// Callers pass -1 when they have no compiler, so the lower bound matters as much as the upper one:
// 1 gives "Fragment Shader", while -1 and 7 both give entry 4.
const char* StageName(int language) { return kStageNames[language >= 0 && language < 4 ? language : 4]; }

// A null pointer for "%s" is undefined behaviour, so a missing text becomes an empty one and its
// line is still written.
const char* TextOf(const char* text) { return text != nullptr ? text : ""; }

// The log file for appending, or null (then nothing is written).
FILE* OpenLog() {
  // Setting the path to null turns all dumps off. Otherwise the caller owns the returned stream
  // and must close it.
  if (GlslShaderLogFile == nullptr) return nullptr;
  return pvx::OpenFileForWrite(GlslShaderLogFile, true);
}

// A record starts with an empty line pair and a separator.
void StartRecord(FILE* file) {
  std::fputs("\n\n", file);
  std::fputs(kSeparator, file);
}

// Only the first line of a text with several lines gets the "#" prefix; the rest follow as they
// are.
void InfoLog(FILE* file, const char* text) {
  std::fputs("# InfoLog:\n", file);
  std::fprintf(file, "#    %s\n", TextOf(text));
  std::fputs(kSeparator, file);
}

struct GlName {
  int value;
  const char* text;
};

// Every text is 10 characters wide, padding included, because names are printed right behind it. A
// new row must keep that width.
constexpr GlName kTypeTexts[] = {
    {0x8B50, "  vec2    "}, {0x8B51, "  vec3    "}, {0x8B52, "  vec4    "}, {0x8B53, "  ivec2   "},
    {0x8B54, "  ivec3   "}, {0x8B55, "  ivec4   "}, {0x8B56, "  bool    "}, {0x8B57, "  bvec2   "},
    {0x8B58, "  bvec3   "}, {0x8B59, "  bvec4   "}, {0x8B5A, "  mat2    "}, {0x8B5B, "  mat3    "},
    {0x8B5C, "  mat4    "}, {0x8B65, "  mat2x3  "}, {0x8B66, "  mat2x4  "}, {0x8B67, "  mat3x2  "},
    {0x8B68, "  mat3x4  "}, {0x8B69, "  mat4x2  "}, {0x8B6A, "  mat4x3  "}, {0x1404, "  int     "},
    {0x1406, "  float   "},
};
constexpr const char kUnknownType[] = "  unknown ";

// These texts differ in width and some have no trailing blank, so the code that prints them adds
// its own spaces before the name.
constexpr GlName kSamplerTexts[] = {
    {0x8B5E, "  sampler2D "},
    {0x8B5F, "  sampler3D "},
    {0x8B60, "  samplerCube "},
    {0x8B62, "  sampler2DShadow"},
    {0x8BCD, "  YUYV samplerExternalOES "},
    {0x8BCE, "  UYVY samplerExternalOES "},
    {0x8BCF, "  NV21 samplerExternalOES "},
    {0x8BD0, "  YV12 samplerExternalOES "},
    {0x8BD1, "  NV12Tiled samplerExternalOES "},
    {0x8BE3, "  sampler2D_601_Y2R "},
    {0x8BE4, "  sampler2D_709_Y2R "},
    {0x8BE5, "  sampler2D_601_R2Y "},
    {0x8BE6, "  sampler2D_709_R2Y "},
    {0x8BE7, "  samplerY2Y "},
    {0x8D66, "  samplerExternalOES "},
    {0x8DC1, "  sampler2DArray"},
    {0x8DC4, "  sampler2DArrayShadow"},
    {0x8DC5, "  samplerCubeShadow"},
    {0x8DCA, "  isampler2D "},
    {0x8DCB, "  isampler3D "},
    {0x8DCC, "  isamplerCube "},
    {0x8DCF, "  isampler2DArray"},
    {0x8DD2, "  usampler2D "},
    {0x8DD3, "  usampler3D "},
    {0x8DD4, "  usamplerCube "},
    {0x8DD7, "  usampler2DArray"},
    {0x8FBA, "  NV12 samplerExternalOES "},
};
constexpr const char kUnsupportedSampler[] = "  unsupported sampler ";

// A linear search in which the first match wins. With kTypeTexts, 0x8B52 gives "  vec4    ". The
// result points to constant text or is the caller's fallback, so nobody frees it.
template <size_t N>
const char* Lookup(const GlName (&names)[N], int value, const char* otherwise) {
  for (const GlName& n : names) {
    if (n.value == value) return n.text;
  }
  return otherwise;
}

// The component letter of a register component; an index outside 0-3 has
// none and prints "#".
char ComponentLetter(uint32_t index) { return index < 4 ? "xyzw"[index] : '#'; }

// One of the linker's lists: the records, or none when the linker reports no
// entry.
template <class Record, class Query>
int ListOf(TLinker* linker, Query query, Record*& records) {
  // Both outputs are cleared first, so a query that leaves them untouched counts as an empty list.
  int count = 0;
  records = nullptr;
  (linker->*query)(count, &records);
  // A nonzero result guarantees a usable pointer. Negative counts also become 0, as the callers
  // test the result as a condition and would take a negative one for true.
  return records != nullptr && count > 0 ? count : 0;
}

// An empty list drops its heading too. The records are only read here, never freed.
void SymbolLists(FILE* file, TLinker* linker) {
  ShUniformInfo* uniforms;
  if (const int n = ListOf(linker, &TLinker::GetUniformList, uniforms)) {
    std::fputs("Uniforms:\n", file);
    for (int i = 0; i < n; ++i) {
      const ShUniformInfo& u = uniforms[i];
      PrintType(file, static_cast<int>(u.type));
      std::fprintf(file, " %s\n", TextOf(u.name));
      // Register 3 with component 1 prints as frag[3].y. Components past 3 show "#" instead of
      // indexing beyond "xyzw".
      std::fprintf(file, " = { frag[%d].%c, vert[%d].%c, mask = 0x%x }\n", u.fsRegister, ComponentLetter(u.fsComponent),
                   u.vsRegister, ComponentLetter(u.vsComponent), u.usedElementMask);
    }
  }
  ShSamplerInfo* samplers;
  if (const int n = ListOf(linker, &TLinker::GetSamplerList, samplers)) {
    std::fputs("\nSamplers:\n", file);
    for (int i = 0; i < n; ++i) {
      const ShSamplerInfo& s = samplers[i];
      std::fprintf(file, "%s  %s\n", Lookup(kSamplerTexts, static_cast<int>(s.type), kUnsupportedSampler),
                   TextOf(s.name));
    }
  }
  ShAttributeInfo* attributes;
  if (const int n = ListOf(linker, &TLinker::GetAttributeList, attributes)) {
    std::fputs("\nAttributes:\n", file);
    for (int i = 0; i < n; ++i) {
      const ShAttributeInfo& a = attributes[i];
      PrintType(file, static_cast<int>(a.type));
      std::fprintf(file, "%s = %d\n", TextOf(a.name), a.location);
    }
  }
  ShVaryingInfo* varyings;
  if (const int n = ListOf(linker, &TLinker::GetVaryingList, varyings)) {
    std::fputs("\nVaryings:\n", file);
    for (int i = 0; i < n; ++i) {
      const ShVaryingInfo& v = varyings[i];
      PrintType(file, static_cast<int>(v.type));
      // The number behind a varying is its element count, whereas the one behind an attribute is
      // its location.
      std::fprintf(file, "%s = %d\n", TextOf(v.name), v.elementCount);
    }
  }
}

}  // namespace

void PrintType(FILE* file, int glType) { std::fputs(Lookup(kTypeTexts, glType, kUnknownType), file); }

void DumpShader(void* handle, const char* const* strings, int count, bool success, TCompiler* compiler) {
  FILE* file = OpenLog();
  if (file == nullptr) return;
  StartRecord(file);
  // A null compiler is accepted: the stage reads "Bad Shader Type" and the info log stays empty.
  std::fprintf(file, "# %s Compilation\n", StageName(compiler != nullptr ? compiler->getLanguage() : -1));
  std::fprintf(file, "# Handle = %p\n", handle);
  std::fprintf(file, "# Strings = %d\n", count);
  std::fprintf(file, "# Success = %s\n", success ? "true" : "false");
  std::fputs(kSeparator, file);
  InfoLog(file, compiler != nullptr ? compiler->getInfoSink().info.c_str() : nullptr);
  // A null array skips the sources although the count above is still printed. No lengths are
  // passed, so each string must be zero-terminated. Numbering starts at 1.
  for (int i = 0; strings != nullptr && i < count; ++i) {
    std::fprintf(file, "####################\nGLSL Source String %d\n####################\n", i + 1);
    std::fprintf(file, "%s\n", TextOf(strings[i]));
  }
  std::fclose(file);
}

void DumpProgram(void* linkHandle, void* const* handles, int count, bool success, const TVector<TCompiler*>& compilers,
                 TLinker* linker) {
  // Tested before opening, so this return has no stream to close and leaves no partial record.
  if (linker == nullptr) return;
  FILE* file = OpenLog();
  if (file == nullptr) return;
  StartRecord(file);
  std::fputs("# Shader Program Link (symbols follow)\n", file);
  std::fprintf(file, "# Program Handle = %p\n", linkHandle);
  std::fputs("# Shader Handles:\n", file);
  for (int i = 0; handles != nullptr && i < count; ++i) {
    // Handles and compilers are matched by index. With three handles and two compilers, the third
    // handle is listed as "Bad Shader Type" rather than reading past the vector.
    const TCompiler* compiler = static_cast<size_t>(i) < compilers.size() ? compilers[i] : nullptr;
    std::fprintf(file, "# %s Handle = 0x%p\n", StageName(compiler != nullptr ? compiler->getLanguage() : -1),
                 handles[i]);
  }
  std::fprintf(file, "# Vertex IL DWORDs = %d\n", linker->getObjectCodeSize(EShLangVertex));
  std::fprintf(file, "# Vertex uniform store size = %d\n", linker->GetUniformStoreSize(EShLangVertex));
  std::fprintf(file, "# Fragment IL DWORDs = %d\n", linker->getObjectCodeSize(EShLangFragment));
  std::fprintf(file, "# Fragment uniform store size = %d\n", linker->GetUniformStoreSize(EShLangFragment));
  std::fprintf(file, "# Success = %s\n", success ? "true" : "false");
  std::fputs(kSeparator, file);
  InfoLog(file, linker->getInfoSink().info.c_str());
  // A failed link still records its sizes and info log, but the linker is not asked for symbols.
  if (success) SymbolLists(file, linker);
  std::fclose(file);
}

extern "C" void ShDumpCachedShaderStats(const _cached_shader_logging_t* record, bool hit) {
  if (record == nullptr || record->key == nullptr) return;
  FILE* file = OpenLog();
  if (file == nullptr) return;
  StartRecord(file);
  std::fputs(hit ? "# Cached Shader Hit - No Link Performed\n" : "# Cached Shader Miss\n", file);
  std::fputs("# Shader Cache Key = ", file);
  // Two digits per byte keep the key unambiguous: 0x0A then 0xFF prints 0AFF. The newline that
  // ends the key comes with the next line's format.
  for (uint32_t i = 0; i < record->keyLength; ++i) std::fprintf(file, "%02X", static_cast<unsigned>(record->key[i]));
  std::fprintf(file, "\n# Cache Hit Count = %u\n", record->hitCount);
  std::fprintf(file, "# Cache Miss Count = %u\n", record->missCount);
  // Single precision; no hits and no misses give 0/0, printed as "%f" prints it.
  const float hits = static_cast<float>(record->hitCount);
  // Both counts are converted before the addition, which avoids integer wraparound and integer
  // division. Three hits and one miss give 3 / 4, printed as 0.750000.
  const float ratio = hits / (static_cast<float>(record->missCount) + hits);
  std::fprintf(file, "# Cache Hit Ratio = %f\n", static_cast<double>(ratio));
  // A miss record ends with its ratio line; the separator closes hit records only.
  if (hit) std::fputs(kSeparator, file);
  std::fclose(file);
}
