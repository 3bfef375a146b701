/*
 * Builds small shader programs from two tables, or reads them from files, and writes the IL that
 * linking each pair gives. SeedPrograms crosses the tables and has As300 rewrite the results for
 * the second language version; AppendExamplePairs adds pairs from disk to the same kind of list.
 * WriteFinalIL runs a list through one client function table, where WritePair compiles, links and
 * writes a pair and reports an Outcome to be counted. A failed pair does not stop the ones after
 * it.
 */
#include "tools/seed_programs.h"

#include <cstddef>
#include <cstdio>

#include "include/sc_client_api.h"
#include "platform/debug_files.h"
#include "platform/pvx.h"
#include "tools/driver_defaults.h"

namespace vornix_seeds {

namespace {

// The interface every program of the tables shares. Vertex programs write
// all four varyings; fragment programs read some of them.
constexpr const char* kVertexHead =
    "attribute vec4 a_pos; attribute vec3 a_nrm; attribute vec2 a_uv; attribute vec4 a_col;\n"
    "uniform mat4 u_mvp; uniform mat3 u_nm; uniform vec4 u_tint; uniform float u_time;\n"
    "varying vec2 v_uv; varying vec3 v_nrm; varying vec4 v_col; varying float v_f;\n";
// GLSL ES gives float no default precision in a fragment shader, so the head sets one. As300 looks
// for this exact line to place the output declaration after it, so a change here must be made
// there too.
constexpr const char* kFragmentHead =
    "precision mediump float;\n"
    "uniform sampler2D u_tex; uniform vec4 u_tint; uniform float u_time;\n"
    "varying vec2 v_uv; varying vec3 v_nrm; varying vec4 v_col; varying float v_f;\n";

struct Body {
  const char* name;
  const char* text;  // declarations after the head, then main
};

// Names must be unique within each table, since a pair's name is built from its two entries. The
// same name in both tables is fine: loop with loop gives es100_loop_loop.
const Body kVertexBodies[] = {
    {"plain",
     "void main() { gl_Position = u_mvp * a_pos; v_uv = a_uv; v_nrm = u_nm * a_nrm; v_col = a_col; v_f = a_pos.z; }"},
    {"wave",
     "void main() { vec4 p = a_pos; p.y += sin(p.x * 4.0 + u_time) * 0.1; gl_Position = u_mvp * p;\n"
     "  v_uv = a_uv * 2.0; v_nrm = normalize(a_nrm); v_col = a_col * u_tint; v_f = fract(u_time); }"},
    {"loop",
     "void main() { vec3 acc = vec3(0.0); for (int i = 0; i < 3; i++) { acc += a_nrm * float(i + 1); }\n"
     "  gl_Position = u_mvp * a_pos; v_uv = a_uv; v_nrm = acc; v_col = a_col; v_f = length(acc); }"},
    {"array",
     "void main() { vec2 t[2]; t[0] = a_uv; t[1] = a_uv.yx; gl_Position = u_mvp * a_pos;\n"
     "  v_uv = t[0] + t[1]; v_nrm = a_nrm; v_col = a_col; v_f = t[1].x; }"},
    {"rotate",
     "void main() { float c = cos(u_time); float s = sin(u_time); mat2 r = mat2(c, s, -s, c);\n"
     "  gl_Position = u_mvp * a_pos; v_uv = r * a_uv; v_nrm = a_nrm; v_col = a_col; v_f = c * s; }"},
    {"branch",
     "void main() { gl_Position = u_mvp * a_pos; if (a_pos.w > 0.5) v_col = a_col; else v_col = vec4(1.0) - a_col;\n"
     "  v_uv = a_uv; v_nrm = a_nrm; v_f = a_pos.w; }"},
    {"call",
     "float lum(vec4 c) { return dot(c.rgb, vec3(0.299, 0.587, 0.114)); }\n"
     "void main() { gl_Position = u_mvp * a_pos; v_uv = a_uv; v_nrm = a_nrm; v_col = a_col; v_f = lum(a_col); }"},
    {"reread",
     "void main() { vec4 p = a_pos + u_tint; gl_Position = p; v_col = p * a_col; v_uv = p.xy; v_nrm = p.xyz;\n"
     "  v_f = p.w; }"},
    {"builtins",
     "void main() { gl_Position = u_mvp * a_pos; v_uv = clamp(a_uv, 0.0, 1.0);\n"
     "  v_nrm = mix(a_nrm, vec3(0.0, 0.0, 1.0), 0.5); v_col = smoothstep(0.0, 1.0, a_col); v_f = step(0.5, a_pos.x); }"},
    {"light",
     "void main() { vec3 l = normalize(vec3(1.0, 2.0, 3.0)); vec3 n = normalize(u_nm * a_nrm);\n"
     "  float d = max(dot(n, l), 0.0); gl_Position = u_mvp * a_pos; v_uv = a_uv; v_nrm = n;\n"
     "  v_col = vec4(a_col.rgb * d, a_col.a); v_f = pow(d, 8.0); }"},
};

// These texts must keep to what As300 can rewrite: texture2D with its bracket directly after it,
// and gl_FragColor as the output.
const Body kFragmentBodies[] = {
    {"colour", "void main() { gl_FragColor = v_col; }"},
    {"texture", "void main() { gl_FragColor = texture2D(u_tex, v_uv) * v_col; }"},
    {"lambert",
     "void main() { vec3 n = normalize(v_nrm); float d = max(dot(n, vec3(0.0, 0.0, 1.0)), 0.0);\n"
     "  gl_FragColor = vec4(v_col.rgb * d, v_col.a); }"},
    {"discard", "void main() { if (v_f < 0.1) discard; gl_FragColor = v_col; }"},
    {"mat2", "void main() { mat2 m = mat2(v_uv, v_nrm.xy); gl_FragColor = vec4(m[0], m[1]); }"},
    {"mat3", "void main() { mat3 m = mat3(v_nrm, v_col.rgb, vec3(v_uv, v_f)); gl_FragColor = vec4(m * vec3(1.0), 1.0); }"},
    {"loop",
     "void main() { vec4 c = vec4(0.0); for (int i = 0; i < 4; i++) { c += v_col * float(i); }\n"
     "  gl_FragColor = c * 0.1; }"},
    {"power", "void main() { gl_FragColor = vec4(pow(abs(v_uv), vec2(2.2)), exp(v_f) * 0.1, log(1.0 + v_f)); }"},
    {"blend",
     "void main() { float t = smoothstep(0.2, 0.8, v_f); gl_FragColor = mix(v_col, u_tint, t) * step(0.1, v_uv.x); }"},
    {"tone",
     "vec3 tone(vec3 c) { return c / (c + vec3(1.0)); }\n"
     "void main() { gl_FragColor = vec4(tone(v_col.rgb * 4.0), 1.0); }"},
    {"chain",
     "void main() { vec4 c; if (v_f < 0.25) c = v_col; else if (v_f < 0.5) c = u_tint; else if (v_f < 0.75)\n"
     "  c = vec4(v_nrm, 1.0); else c = vec4(v_uv, 0.0, 1.0); gl_FragColor = c; }"},
    {"weights",
     "void main() { float w[3]; w[0] = 0.25; w[1] = 0.5; w[2] = 0.25;\n"
     "  gl_FragColor = v_col * (w[0] + w[1] + w[2]); }"},
    {"bias", "void main() { gl_FragColor = texture2D(u_tex, v_uv, 1.0) + texture2D(u_tex, v_uv * 0.5); }"},
    {"coord",
     "void main() { gl_FragColor = gl_FrontFacing ? v_col : vec4(gl_FragCoord.xy * 0.001, 0.0, 1.0); }"},
    {"checker",
     "void main() { float c = mod(floor(v_uv.x * 8.0) + floor(v_uv.y * 8.0), 2.0); gl_FragColor = vec4(vec3(c), 1.0); }"},
    {"early",
     "void main() { float acc = 0.0; for (int i = 0; i < 8; i++) { if (float(i) > v_f * 8.0) break; acc += 0.1; }\n"
     "  gl_FragColor = vec4(acc) * u_tint; }"},
};

// The search resumes behind the inserted text. As300 needs this: it replaces the precision line by
// itself plus a declaration, which would otherwise match again without end. An empty from would
// also never stop, as it matches at every position.
void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
}

// The ES 3.00 form of a program of the tables: inputs and outputs instead
// of attributes and varyings, texture for texture2D, a declared colour
// output for gl_FragColor.
std::string As300(std::string text, bool vertex) {
  // A varying is an output of the vertex stage and an input of the fragment stage, so the same
  // word becomes out in one and in in the other. The names stay, so the stages still match.
  if (vertex) {
    ReplaceAll(text, "attribute ", "in ");
    ReplaceAll(text, "varying ", "out ");
  } else {
    ReplaceAll(text, "varying ", "in ");
    ReplaceAll(text, "texture2D(", "texture(");
    ReplaceAll(text, "gl_FragColor", "o_colour");
    // The output is declared after the precision line because a float vector in a fragment shader
    // needs a default precision in force.
    ReplaceAll(text, "precision mediump float;\n", "precision mediump float;\nout vec4 o_colour;\n");
  }
  // The directive has to come before everything else in the source. The ES 1.00 form goes without
  // it, since a source with no directive is version 100.
  return "#version 300 es\n" + text;
}

constexpr size_t kMaxSourceBytes = 1 << 20;

// Tokens are split by shifts, so the file is the same whatever the host's byte order: 0x01020304
// is written as 04 03 02 01. A count of 0 leaves an empty file and succeeds.
bool WriteTokens(const std::string& path, const uint32_t* tokens, uint32_t count) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = true;
  for (uint32_t k = 0; k < count && ok; ++k) {
    const uint32_t t = tokens[k];
    const uint8_t bytes[4] = {static_cast<uint8_t>(t), static_cast<uint8_t>(t >> 8),
                              static_cast<uint8_t>(t >> 16), static_cast<uint8_t>(t >> 24)};
    ok = std::fwrite(bytes, 1, 4, f) == 4;
  }
  // fclose comes first in the condition so that the file is closed even after a short write. Its
  // result counts too, because buffered bytes may be written only here and fail.
  return std::fclose(f) == 0 && ok;
}

enum class Outcome { kWritten, kNotLinked, kWriteFailed };

// outcome is kWritten once both stages have compiled and changes at the first later failure. Later
// steps test it instead of returning early, so every path reaches the releases at the end.
Outcome WritePair(const scClientAPIFunctions& api, const std::string& dir, const ShaderPair& pair) {
  const _panelSettings_t panel = vornix_defaults::PanelSettings();
  const _sh_target_settings_t target = vornix_defaults::TargetSettings();
  std::vector<char> log(64 * 1024);
  SCL_Compiled_Program* objects[2] = {};
  const std::string* texts[2] = {&pair.vertex, &pair.fragment};
  for (uint32_t stage = 0; stage < 2; ++stage) {
    log[0] = '\0';
    objects[stage] =
        api.compileShaderSource(stage, texts[stage]->c_str(), static_cast<int32_t>(texts[stage]->size()),
                                log.data(), static_cast<int32_t>(log.size()), &panel, &target);
    if (objects[stage] == nullptr) {
      std::fprintf(stderr, "%s: the %s stage does not compile:\n%s\n", pair.name.c_str(),
                   stage == 0 ? "vertex" : "fragment", log.data());
    }
  }
  Outcome outcome = objects[0] != nullptr && objects[1] != nullptr ? Outcome::kWritten : Outcome::kNotLinked;
  _linker_data2_t* data = nullptr;
  uint32_t* il[2] = {};
  uint32_t ilCount[2] = {};
  if (outcome == Outcome::kWritten) {
    _sh_stats_t stats[2];
    log[0] = '\0';
    const int32_t linked = api.linkShaders(&data, log.data(), static_cast<int32_t>(log.size()), &stats[0],
                                           &stats[1], &ilCount[0], &il[0], &ilCount[1], &il[1], objects[0],
                                           objects[1], &panel, &target, nullptr, nullptr, nullptr);
    // A link that returns 0 but leaves a stream null also counts as not linked, since WriteTokens
    // would read through the pointer.
    if (linked != 0 || il[0] == nullptr || il[1] == nullptr) {
      std::fprintf(stderr, "%s: does not link:\n%s\n", pair.name.c_str(), log.data());
      outcome = Outcome::kNotLinked;
    }
  }
  const char* suffixes[2] = {"_vertex", "_fragment"};
  // Stops at the first file that fails; a vertex file already written then stays without its
  // fragment file. dir must exist, as fopen creates no directories.
  for (uint32_t stage = 0; stage < 2 && outcome == Outcome::kWritten; ++stage) {
    const std::string path = dir + "/" + pair.name + suffixes[stage];
    if (!WriteTokens(path, il[stage], ilCount[stage])) {
      std::fprintf(stderr, "%s: cannot write '%s'\n", pair.name.c_str(), path.c_str());
      outcome = Outcome::kWriteFailed;
    }
  }
  api.freeLinkerData(data);
  api.freeILStreams(il[0], il[1]);
  api.freeShaderObject(objects[0]);
  api.freeShaderObject(objects[1]);
  return outcome;
}

}  // namespace

// An empty file and an unreadable one both give an empty string, so AppendExamplePairs treats both
// as a failed read. The copy goes by size, so zero bytes inside the text are kept.
std::string ReadShaderFile(const std::string& path) {
  size_t size = 0;
  char* text = pvx::ReadRegularFile(path.c_str(), kMaxSourceBytes, &size);
  if (text == nullptr) return std::string();
  std::string s(text, size);
  os_free(text);
  return s;
}

// Stops at the first pair that cannot be read, but pairs appended before it stay in the list:
// without es300.frag, the textured and es100 pairs remain although the answer is false.
bool AppendExamplePairs(const std::string& examplesDir, std::vector<ShaderPair>* pairs) {
  static const char* const kExamplePairs[][3] = {{"example_textured", "textured.vert", "textured.frag"},
                                                 {"example_es100", "es100.vert", "es100.frag"},
                                                 {"example_es300", "es300.vert", "es300.frag"},
                                                 {"example_es300_constants", "es300.vert", "es300_constants.frag"}};
  for (const auto& e : kExamplePairs) {
    ShaderPair p{e[0], ReadShaderFile(examplesDir + "/" + e[1]), ReadShaderFile(examplesDir + "/" + e[2])};
    if (p.vertex.empty() || p.fragment.empty()) return false;
    pairs->push_back(p);
  }
  return true;
}

// The compiler is released once, after the last pair. Each pair adds to exactly one counter, so
// the three sum to pairs.size().
WriteCounts WriteFinalIL(const std::string& dir, const std::vector<ShaderPair>& pairs) {
  scClientAPIFunctions api{};
  scGetClientAPIFunctions(&api);
  WriteCounts counts;
  for (const ShaderPair& p : pairs) {
    switch (WritePair(api, dir, p)) {
      case Outcome::kWritten: ++counts.written; break;
      case Outcome::kNotLinked: ++counts.notLinked; break;
      case Outcome::kWriteFailed: ++counts.writeFailed; break;
    }
  }
  api.releaseCompiler();
  return counts;
}

// Ten vertex bodies with sixteen fragment bodies in two versions make 320 pairs, so one more
// fragment body adds 20. A name joins version and entries, as in es300_wave_discard.
std::vector<ShaderPair> SeedPrograms() {
  std::vector<ShaderPair> pairs;
  for (int version : {100, 300}) {
    for (const Body& v : kVertexBodies) {
      for (const Body& f : kFragmentBodies) {
        std::string vs = std::string(kVertexHead) + v.text + "\n";
        std::string fs = std::string(kFragmentHead) + f.text + "\n";
        if (version == 300) {
          vs = As300(vs, true);
          fs = As300(fs, false);
        }
        pairs.push_back({"es" + std::to_string(version) + "_" + v.name + "_" + f.name, vs, fs});
      }
    }
  }
  return pairs;
}

}  // namespace vornix_seeds
