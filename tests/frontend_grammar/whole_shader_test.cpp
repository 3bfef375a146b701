// A set of complete small shaders of both versions and both stages, written
// for these tests (their texts are also seeds of the compile fuzz target):
// correct ones compile without an error and reach the translator; the others
// show typical mistakes with their whole info log.
#include <string>
#include <vector>

#include "statement_fixture.h"

namespace {

using WholeShader = compiletest::FrontEndTest;

// One row of kShaders. Whether `errors` is empty decides what is asked of the row: an empty list
// demands success and a clean log, a filled one demands failure and exactly these lines. Rows with
// an empty list are also the ones that go on to the tree test.
struct Shader {
  // Goes to SCOPED_TRACE, so a failure inside the loops says which shader it came from.
  const char* name;
  // Handed to the compile helpers beside the source. It has to agree with the text: the 300 rows
  // open with a #version 300 es line, the 100 rows have no directive.
  int version;
  EShLanguage stage;
  const char* source;
  // In the order of reporting. Each entry holds one error and ends with its own newline, because
  // the entries are joined without a separator and their number serves as the expected error
  // count.
  std::vector<const char*> errors;  // none for a correct shader
};

const Shader kShaders[] = {
    {"lighting_es100_vert", 100, EShLangVertex,
     R"glsl(attribute vec4 a_position;
attribute vec3 a_normal;
uniform mat4 u_mvp;
uniform mat3 u_normalMatrix;
struct Light {
  vec3 direction;
  vec3 color;
};
uniform Light u_lights[2];
varying vec3 v_color;

void shade(in vec3 n, in Light light, out vec3 color) {
  float d = max(dot(n, -light.direction), 0.0);
  color = light.color * d;
}

void main() {
  vec3 n = normalize(u_normalMatrix * a_normal);
  vec3 total = vec3(0.0);
  for (int i = 0; i < 2; ++i) {
    vec3 c;
    shade(n, u_lights[i], c);
    total += c;
  }
  v_color = total;
  gl_Position = u_mvp * a_position;
}
)glsl",
     {}},
    {"texture_es100_frag", 100, EShLangFragment,
     R"glsl(precision mediump float;
uniform sampler2D u_texture;
uniform float u_threshold;
varying vec2 v_uv;
varying vec3 v_color;

float luminance(vec3 c) {
  return dot(c, vec3(0.299, 0.587, 0.114));
}

void main() {
  vec4 texel = texture2D(u_texture, v_uv);
  if (texel.a < 0.01) {
    discard;
  }
  float l = luminance(texel.rgb);
  int steps = 0;
  while (l > u_threshold && steps < 4) {
    l *= 0.5;
    steps++;
  }
  {
    precision highp float;
    float boost = l > 0.5 ? 1.25 : 1.0;
    l *= boost;
  }
  do {
    l -= 0.25;
  } while (l > 1.0);
  gl_FragColor = vec4(v_color * l, texel.a);
}
)glsl",
     {}},
    {"transforms_es300_vert", 300, EShLangVertex,
     R"glsl(#version 300 es
layout(location = 0) in vec4 a_position;
layout(location = 1) in vec2 a_uv;
layout(std140) uniform Transforms {
  mat4 model;
  mat4 viewProjection;
} u_transforms;
uniform float u_time;
out vec2 v_uv;
flat out int v_layer;

void main() {
  v_uv = a_uv;
  v_layer = int(u_time) % 4;
  gl_Position = u_transforms.viewProjection * u_transforms.model * a_position;
}
)glsl",
     {}},
    {"material_es300_frag", 300, EShLangFragment,
     R"glsl(#version 300 es
precision highp float;
layout(std140) uniform Material {
  vec4 baseColor;
  float roughness;
};
in vec2 v_uv;
flat in int v_layer;
uniform sampler2D u_albedo;
layout(location = 0) out vec4 o_color;

vec4 tint(vec4 c, int layer) {
  switch (layer) {
    case 0:
      return c;
    case 1:
      return c * vec4(1.0, 0.5, 0.5, 1.0);
    default:
      break;
  }
  return c * 0.5;
}

void main() {
  vec4 albedo = texture(u_albedo, v_uv) * baseColor;
  o_color = tint(albedo, v_layer);
  o_color.a *= 1.0 - roughness;
}
)glsl",
     {}},
    {"blur_es300_frag", 300, EShLangFragment,
     R"glsl(#version 300 es
precision mediump float;
layout(std140, row_major) uniform;
uniform Bones {
  mat4 bones[4];
} u_skins[2];
struct Sample {
  vec2 offset;
  float weight;
};
uniform Sample u_samples[2];
uniform sampler2D u_image;
in vec2 v_uv;
layout(location = 0) out vec4 o_color;
layout(location = 1) out vec4 o_glow;

bool accumulate(inout vec4 sum, vec2 uv, out float used) {
  used = 0.0;
  for (int i = 0; i < 2; i++) {
    sum += texture(u_image, uv + u_samples[i].offset) * u_samples[i].weight;
    used += u_samples[i].weight;
  }
  return used > 0.0;
}

void main() {
  vec4 sum = vec4(0.0);
  float used;
  if (!accumulate(sum, v_uv, used)) {
    discard;
  }
  int mode = int(sum.r * 3.0);
  switch (mode) {
    case 0:
      o_glow = vec4(0.0);
      break;
    default:
      o_glow = sum * u_skins[1].bones[2][0];
  }
  o_color = sum / used;
}
)glsl",
     {}},
    {"undeclared_es100_frag", 100, EShLangFragment,
     R"glsl(precision mediump float;
void main() {
  gl_FragColor = vec4(colour, 1.0);
}
)glsl",
     {"ERROR: 0:3: 'colour' : undeclared identifier \n",
      "ERROR: 0:3: 'constructor' : not enough data provided for construction \n"}},
    {"mismatch_es100_vert", 100, EShLangVertex,
     R"glsl(attribute vec4 a_position;
void main() {
  vec3 p = a_position;
  gl_Position = vec4(p, 1.0);
}
)glsl",
     {"ERROR: 0:3: '=' :  cannot convert from 'attribute 4-component vector of float' to '3-component vector of float'\n"}},
    {"returns_es100_frag", 100, EShLangFragment,
     R"glsl(precision mediump float;
vec3 tone(vec3 c) {
  if (c.r > 1.0) {
    return 1.0;
  }
}
float weight(float x) {
  x *= 2.0;
}
void main() {
  gl_FragColor = vec4(tone(vec3(weight(0.5))), 1.0);
}
)glsl",
     {"ERROR: 0:4: 'return' : function return is not matching type: \n",
      "ERROR: 0:7: '' : function does not return a value: weight\n"}},
    {"loops_es100_frag", 100, EShLangFragment,
     R"glsl(precision mediump float;
uniform float u_limit;
void main() {
  for (int i = 0; i < 4; i++) {
    if (float(i) > u_limit) continue;
  }
  gl_FragColor = vec4(float(i));
  continue;
  while (u_limit) {}
}
)glsl",
     {"ERROR: 0:7: 'i' : undeclared identifier \n",
      "ERROR: 0:8: '' : continue statement only allowed in loops \n",
      "ERROR: 0:9: '' : boolean expression expected \n"}},
    {"labels_es300_frag", 300, EShLangFragment,
     R"glsl(#version 300 es
precision mediump float;
flat in int v_mode;
out vec4 o_color;
void main() {
  o_color = vec4(0.0);
  switch (v_mode) {
    case 0:
      if (o_color.a > 0.5) {
    case 1:
        o_color.r = 1.0;
      }
      break;
    default:
      o_color.g = 1.0;
  }
  default:
  o_color.b = 1.0;
}
)glsl",
     {"ERROR: 0:10: '' : No case label can be nested inside other control flow nested within their corresponding switch \n",
      "ERROR: 0:17: '' : No default label can be nested inside other control flow nested within their corresponding switch \n"}},
    {"jumps_es300_vert", 300, EShLangVertex,
     R"glsl(#version 300 es
in vec4 a_position;
void project(in vec4 p, out vec4 q) {
  q = p;
}
void main() {
  project(a_position, vec4(1.0));
  if (a_position.x > 0.0) {
    break;
  }
  discard;
}
)glsl",
     {"ERROR: 0:7: 'assign' :  l-value required (can't modify a const)\n",
      "ERROR: 0:7: 'Error' : Constant value cannot be passed for 'out' or 'inout' parameters. \n",
      "ERROR: 0:9: '' : break statement only allowed in loop and switch statements \n",
      "ERROR: 0:11: 'discard' :  supported in fragment shaders only  \n"}},
    {"varyings_es300_frag", 300, EShLangFragment,
     R"glsl(#version 300 es
precision mediump float;
flat in int v_mode;
in int v_count;
layout(location = 9) out vec4 o_color;
void main() {
  float x = 1.0;
  float x = 2.0;
  o_color = vec4(x);
}
)glsl",
     {"ERROR: 0:4: 'varying' : must be declared flat \n",
      "ERROR: 0:5: '' : the location is not in supported DrawBuffers range [0, MAX_DRAWBUFFERS-1] \n",
      "ERROR: 0:8: 'x' : redefinition \n"}},
    {"block_members_es300_frag", 300, EShLangFragment,
     R"glsl(#version 300 es
precision mediump float;
uniform Lights {
  in vec4 color;
  sampler2D shadow;
  layout(row_major) float scale;
} u_lights;
out vec4 o_color;
void main() {
  o_color = u_lights.color * u_lights.scale;
}
)glsl",
     {"ERROR: 0:4: 'varying' : storage qualifier must be uniform color\n",
      "ERROR: 0:4: 'varying' : inside UBO, in or out qualifers are not to be specified color\n",
      "ERROR: 0:5: 'sampler2D' : sampler types are not allowed shadow\n",
      "ERROR: 0:6: 'Temporary' : Layout qualifier must be used only for matrices scale\n"}},
};

// Compares the result and the full log of each row, so an extra, missing or reordered message
// fails as well as a changed one. The checks are EXPECTs, so one bad row does not hide the rows
// after it.
TEST_F(WholeShader, InfoLogs) {
  for (const Shader& s : kShaders) {
    SCOPED_TRACE(s.name);
    const compiletest::Compiled c = compiletest::Compile(s.source, s.stage, s.version);
    // A row that should fail but has an empty list would land in this branch and be held to a
    // clean compile.
    if (s.errors.empty()) {
      EXPECT_EQ(c.result, 1);
      // A clean log here is the fixture's constant, whereas the listing helper of the next test is
      // held to an empty string.
      EXPECT_EQ(c.log, stmttest::kNoErrors);
    } else {
      // For returns_es100_frag this becomes two error lines in one string, with 2 as the count.
      std::string lines;
      for (const char* e : s.errors) lines += e;
      EXPECT_EQ(c.result, 0);
      // The count comes from the number of entries, not from the text, so an entry with two error
      // lines in it would make the two disagree.
      EXPECT_EQ(c.log, stmttest::Errors(lines, static_cast<int>(s.errors.size())));
    }
  }
}

// A correct shader's tree reaches the translator: one root holding a
// function node for main.
TEST_F(WholeShader, CorrectShadersReachTheTranslator) {
  for (const Shader& s : kShaders) {
    // Rows with expected errors end with result 0, so the checks below do not apply to them.
    if (!s.errors.empty()) continue;
    SCOPED_TRACE(s.name);
    // Compiles the same source again through a helper that also hands back the tree as text.
    const stmttest::Listing l = stmttest::CompileListing(s.source, s.stage, s.version);
    EXPECT_EQ(l.result, 1);
    EXPECT_EQ(l.log, "");
    // The 13 characters are "0:? Sequence" and its newline, so the root must be the very first
    // line. A tree shorter than that, even an empty one, compares unequal rather than throwing.
    EXPECT_EQ(l.tree.compare(0, 13, "0:? Sequence\n"), 0);
    // A search through the whole text, so main is found behind other functions too, such as shade
    // in the lighting shader. The newline right after the parenthesis lets nothing follow the
    // name.
    EXPECT_NE(l.tree.find("  Function - void main(\n"), std::string::npos);
    // Catches an error written into the tree text itself, which neither the result nor the log
    // would have to show.
    EXPECT_EQ(l.tree.find("ERROR"), std::string::npos);
  }
}

}  // namespace
