// Shader pairs of the kind applications ship (mesh lighting, skinning,
// normal mapping, shadows, post-processing passes, UI and text, particles,
// terrain, water, sky), written in the ES 1.00 dialect; each is also given in
// its ES 3.00 form (inputs and outputs, texture(), a declared colour output),
// and a few ES 3.00 programs use what only that version has. Header only and
// free of the rest of the tree, so that older builds of the library can be
// measured with the same programs.
#pragma once

#include <string>
#include <vector>

namespace shipped {

// ---- vertex shaders -------------------------------------------------------

inline constexpr char kMeshVert[] = R"glsl(
attribute vec3 a_position;
attribute vec3 a_normal;
attribute vec2 a_uv;
uniform mat4 u_model;
uniform mat4 u_viewProjection;
uniform mat3 u_normalMatrix;
varying vec2 v_uv;
varying vec3 v_normal;
varying vec3 v_worldPos;
void main() {
  vec4 world = u_model * vec4(a_position, 1.0);
  v_worldPos = world.xyz;
  v_normal = normalize(u_normalMatrix * a_normal);
  v_uv = a_uv;
  gl_Position = u_viewProjection * world;
}
)glsl";

// Blends four bones per vertex. The weights are used as given, so they have to sum to 1 for the
// blended position to keep w at 1. Bone indices arrive as float attributes, are truncated by int()
// and must stay within 0 to 19. The normal goes through the same matrix with w = 0, which drops
// the translation.
inline constexpr char kSkinnedVert[] = R"glsl(
attribute vec3 a_position;
attribute vec3 a_normal;
attribute vec2 a_uv;
attribute vec4 a_boneWeights;
attribute vec4 a_boneIndices;
uniform mat4 u_bones[20];
uniform mat4 u_viewProjection;
varying vec2 v_uv;
varying vec3 v_normal;
varying vec3 v_worldPos;
mat4 skinMatrix() {
  mat4 m = u_bones[int(a_boneIndices.x)] * a_boneWeights.x;
  m += u_bones[int(a_boneIndices.y)] * a_boneWeights.y;
  m += u_bones[int(a_boneIndices.z)] * a_boneWeights.z;
  m += u_bones[int(a_boneIndices.w)] * a_boneWeights.w;
  return m;
}
void main() {
  mat4 skin = skinMatrix();
  vec4 world = skin * vec4(a_position, 1.0);
  v_worldPos = world.xyz;
  v_normal = normalize((skin * vec4(a_normal, 0.0)).xyz);
  v_uv = a_uv;
  gl_Position = u_viewProjection * world;
}
)glsl";

// Skinning with two bones and per-vertex lighting of two lights.
inline constexpr char kSkinnedGouraudVert[] = R"glsl(
attribute vec3 a_position;
attribute vec3 a_normal;
attribute vec2 a_uv;
attribute vec2 a_boneWeights;
attribute vec2 a_boneIndices;
uniform mat4 u_bones[24];
uniform mat4 u_viewProjection;
uniform vec3 u_lightDir[2];
uniform vec3 u_lightColour[2];
uniform vec3 u_ambient;
varying vec2 v_uv;
varying vec3 v_lighting;
void main() {
  mat4 skin = u_bones[int(a_boneIndices.x)] * a_boneWeights.x +
              u_bones[int(a_boneIndices.y)] * a_boneWeights.y;
  vec3 n = normalize((skin * vec4(a_normal, 0.0)).xyz);
  vec3 light = u_ambient;
  for (int i = 0; i < 2; i++) {
    light += u_lightColour[i] * max(dot(n, -u_lightDir[i]), 0.0);
  }
  v_lighting = light;
  v_uv = a_uv;
  gl_Position = u_viewProjection * (skin * vec4(a_position, 1.0));
}
)glsl";

// Moves the light and eye vectors into tangent space, so the fragment stage can use the normal
// map's vector directly. The three dot products multiply by the transpose of the t, b, n basis.
// a_tangent.w carries the handedness (1 or -1) that flips b for mirrored UVs. Both outputs keep
// their length here; kNormalMapFrag normalises them after interpolation.
inline constexpr char kTangentVert[] = R"glsl(
attribute vec3 a_position;
attribute vec3 a_normal;
attribute vec4 a_tangent;
attribute vec2 a_uv;
uniform mat4 u_model;
uniform mat4 u_viewProjection;
uniform mat3 u_normalMatrix;
uniform vec3 u_lightPos;
uniform vec3 u_eyePos;
varying vec2 v_uv;
varying vec3 v_tangentLight;
varying vec3 v_tangentView;
void main() {
  vec4 world = u_model * vec4(a_position, 1.0);
  vec3 n = normalize(u_normalMatrix * a_normal);
  vec3 t = normalize(u_normalMatrix * a_tangent.xyz);
  vec3 b = cross(n, t) * a_tangent.w;
  vec3 l = u_lightPos - world.xyz;
  vec3 v = u_eyePos - world.xyz;
  v_tangentLight = vec3(dot(l, t), dot(l, b), dot(l, n));
  v_tangentView = vec3(dot(v, t), dot(v, b), dot(v, n));
  v_uv = a_uv;
  gl_Position = u_viewProjection * world;
}
)glsl";

// Takes positions already in clip space and derives the UV from them: -1 gives 0 and 1 gives 1. It
// has no uniforms, so the post-processing fragment shaders need only their own inputs.
inline constexpr char kQuadVert[] = R"glsl(
attribute vec2 a_position;
varying vec2 v_uv;
void main() {
  v_uv = a_position * 0.5 + 0.5;
  gl_Position = vec4(a_position, 0.0, 1.0);
}
)glsl";

// The offset is added before the projection, so it is in the same units as a_position and can move
// a whole batch without rewriting its vertices.
inline constexpr char kUiVert[] = R"glsl(
attribute vec2 a_position;
attribute vec2 a_uv;
attribute vec4 a_colour;
uniform mat4 u_projection;
uniform vec2 u_offset;
varying vec2 v_uv;
varying vec4 v_colour;
void main() {
  v_uv = a_uv;
  v_colour = a_colour;
  gl_Position = u_projection * vec4(a_position + u_offset, 0.0, 1.0);
}
)glsl";

// A UI quad with its own rectangle size and corner radius for the fragment
// stage's rounded-rectangle distance.
inline constexpr char kUiRectVert[] = R"glsl(
attribute vec2 a_position;
attribute vec2 a_local;
attribute vec4 a_colour;
attribute vec4 a_rect;
uniform mat4 u_projection;
varying vec2 v_local;
varying vec4 v_colour;
varying vec4 v_rect;
void main() {
  v_local = a_local;
  v_colour = a_colour;
  v_rect = a_rect;
  gl_Position = u_projection * vec4(a_position, 0.0, 1.0);
}
)glsl";

inline constexpr char kParticleVert[] = R"glsl(
attribute vec3 a_centre;
attribute vec2 a_corner;
attribute vec4 a_colour;
attribute vec2 a_sizeRotation;
uniform mat4 u_view;
uniform mat4 u_projection;
uniform float u_time;
varying vec2 v_uv;
varying vec4 v_colour;
varying float v_depth;
void main() {
  float c = cos(a_sizeRotation.y + u_time);
  float s = sin(a_sizeRotation.y + u_time);
  vec2 corner = mat2(c, s, -s, c) * a_corner * a_sizeRotation.x;
  vec4 viewPos = u_view * vec4(a_centre, 1.0);
  viewPos.xy += corner;
  v_uv = a_corner * 0.5 + 0.5;
  v_colour = a_colour;
  v_depth = -viewPos.z;
  gl_Position = u_projection * viewPos;
}
)glsl";

// Snaps each point towards a grid twice as coarse: with u_morph = 1, (5, 3) becomes (4, 2), and
// with 0 it stays put. The height is sampled after the snap, so a morphed vertex still lies on the
// surface. The normal comes from height differences one unit along x and z; its y part starts at
// 1, so it cannot have zero length.
inline constexpr char kTerrainVert[] = R"glsl(
attribute vec2 a_grid;
uniform mat4 u_viewProjection;
uniform vec2 u_tileOffset;
uniform float u_tileScale;
uniform float u_morph;
uniform vec3 u_eyePos;
varying vec2 v_uv;
varying vec3 v_normal;
varying float v_fogDistance;
float height(vec2 p) {
  return sin(p.x * 0.05) * 8.0 + cos(p.y * 0.07) * 6.0 + sin((p.x + p.y) * 0.21) * 1.5;
}
void main() {
  vec2 p = a_grid * u_tileScale + u_tileOffset;
  vec2 coarse = floor(p * 0.5) * 2.0;
  p = mix(p, coarse, u_morph);
  float h = height(p);
  float hx = height(p + vec2(1.0, 0.0)) - h;
  float hz = height(p + vec2(0.0, 1.0)) - h;
  v_normal = normalize(vec3(-hx, 1.0, -hz));
  vec3 world = vec3(p.x, h, p.y);
  v_uv = p * 0.125;
  v_fogDistance = length(world - u_eyePos);
  gl_Position = u_viewProjection * vec4(world, 1.0);
}
)glsl";

// Sums three waves, each packed as direction in xy, steepness in z and wavelength in w. The
// amplitude is steepness / k, so a wavelength of 6.2831853 gives k = 1 and an amplitude equal to
// the steepness. sqrt(9.8 / k) is the deep-water wave speed, so longer waves travel faster. The
// phase reads a_position rather than the moving p, which keeps the waves independent of their
// order. The wavelength and direction must not be zero.
inline constexpr char kWaterVert[] = R"glsl(
attribute vec3 a_position;
uniform mat4 u_viewProjection;
uniform float u_time;
uniform vec4 u_waves[3];
uniform vec3 u_eyePos;
varying vec3 v_normal;
varying vec3 v_toEye;
varying vec2 v_uv;
void main() {
  vec3 p = a_position;
  vec3 n = vec3(0.0, 1.0, 0.0);
  for (int i = 0; i < 3; i++) {
    vec2 dir = normalize(u_waves[i].xy);
    float k = 6.2831853 / u_waves[i].w;
    float f = k * (dot(dir, a_position.xz) - u_time * sqrt(9.8 / k));
    float a = u_waves[i].z / k;
    p.x += dir.x * a * cos(f);
    p.y += a * sin(f);
    p.z += dir.y * a * cos(f);
    n.xz -= dir * u_waves[i].z * cos(f);
  }
  v_normal = normalize(n);
  v_toEye = u_eyePos - p;
  v_uv = p.xz * 0.05 + vec2(u_time * 0.01, u_time * 0.02);
  gl_Position = u_viewProjection * vec4(p, 1.0);
}
)glsl";

// Maps the light's clip-space depth from -1..1 to 0..1 for kDepthPackFrag. The shadow receiver
// brings its own depth to the same range, and the two must agree for the comparison to mean
// anything.
inline constexpr char kDepthVert[] = R"glsl(
attribute vec3 a_position;
uniform mat4 u_lightViewProjection;
uniform mat4 u_model;
varying float v_depth;
void main() {
  vec4 p = u_lightViewProjection * (u_model * vec4(a_position, 1.0));
  v_depth = p.z / p.w * 0.5 + 0.5;
  gl_Position = p;
}
)glsl";

inline constexpr char kShadowReceiverVert[] = R"glsl(
attribute vec3 a_position;
attribute vec3 a_normal;
attribute vec2 a_uv;
uniform mat4 u_model;
uniform mat4 u_viewProjection;
uniform mat4 u_lightViewProjection;
uniform mat3 u_normalMatrix;
varying vec2 v_uv;
varying vec3 v_normal;
varying vec4 v_shadowCoord;
void main() {
  vec4 world = u_model * vec4(a_position, 1.0);
  vec4 l = u_lightViewProjection * world;
  v_shadowCoord = vec4(l.xyz * 0.5 + l.w * 0.5, l.w);
  v_normal = normalize(u_normalMatrix * a_normal);
  v_uv = a_uv;
  gl_Position = u_viewProjection * world;
}
)glsl";

// The vertex colour's alpha is a bend weight, not opacity, which is why v_colour goes out with
// alpha 1. Multiplying by the object-space height keeps vertices at y = 0 still. The phase depends
// on world position, so neighbouring plants sway out of step, and the second, faster sine breaks
// up the regular swing.
inline constexpr char kFoliageVert[] = R"glsl(
attribute vec3 a_position;
attribute vec2 a_uv;
attribute vec4 a_colour;
uniform mat4 u_model;
uniform mat4 u_viewProjection;
uniform float u_time;
uniform vec2 u_wind;
varying vec2 v_uv;
varying vec4 v_colour;
void main() {
  vec4 world = u_model * vec4(a_position, 1.0);
  float bend = a_colour.a * a_position.y;
  float phase = dot(world.xz, vec2(0.13, 0.17)) + u_time;
  world.xz += u_wind * bend * (sin(phase) * 0.6 + sin(phase * 2.3) * 0.3);
  v_uv = a_uv;
  v_colour = vec4(a_colour.rgb, 1.0);
  gl_Position = u_viewProjection * world;
}
)glsl";

// Writing w into z makes the depth after the divide exactly 1, the far plane, so the sky stays
// behind everything else. With a depth buffer cleared to 1 the depth test must accept equal
// values, as GL_LEQUAL does, or nothing is drawn. The raw position doubles as the lookup
// direction, so the box has to be centred on the viewer.
inline constexpr char kSkyVert[] = R"glsl(
attribute vec3 a_position;
uniform mat4 u_viewRotationProjection;
varying vec3 v_direction;
void main() {
  v_direction = a_position;
  vec4 p = u_viewRotationProjection * vec4(a_position, 1.0);
  gl_Position = p.xyww;
}
)glsl";

// The targets are stored as offsets from the base shape, so weights of zero give the base mesh and
// the three weights need not sum to 1.
inline constexpr char kMorphVert[] = R"glsl(
attribute vec3 a_position;
attribute vec3 a_normal;
attribute vec3 a_delta0;
attribute vec3 a_delta1;
attribute vec3 a_delta2;
attribute vec2 a_uv;
uniform vec3 u_morphWeights;
uniform mat4 u_modelViewProjection;
uniform mat3 u_normalMatrix;
varying vec2 v_uv;
varying vec3 v_normal;
varying vec3 v_worldPos;
void main() {
  vec3 p = a_position + a_delta0 * u_morphWeights.x + a_delta1 * u_morphWeights.y +
           a_delta2 * u_morphWeights.z;
  v_normal = normalize(u_normalMatrix * a_normal);
  v_worldPos = p;
  v_uv = a_uv;
  gl_Position = u_modelViewProjection * vec4(p, 1.0);
}
)glsl";

// ---- fragment shaders -----------------------------------------------------

inline constexpr char kUnlitFrag[] = R"glsl(
precision mediump float;
uniform sampler2D s_albedo;
uniform vec4 f_tint;
varying vec2 v_uv;
varying vec3 v_normal;
varying vec3 v_worldPos;
void main() {
  gl_FragColor = texture2D(s_albedo, v_uv) * f_tint;
}
)glsl";

// f_sunDir points the way the light travels, hence the minus signs, and it is used without
// normalising, so it must have unit length. A point light's w is its range: at distance 5 with
// range 10 the falloff is 0.5, squared to 0.25, and the clamp makes it zero beyond the range. The
// range must not be zero. Specular is added after the albedo multiply, so highlights keep the
// light's colour.
inline constexpr char kBlinnPhongFrag[] = R"glsl(
precision mediump float;
uniform sampler2D s_albedo;
uniform vec3 f_eyePos;
uniform vec3 f_sunDir;
uniform vec3 f_sunColour;
uniform vec4 f_pointLights[2];
uniform vec3 f_pointColours[2];
uniform float f_shininess;
varying vec2 v_uv;
varying vec3 v_normal;
varying vec3 v_worldPos;
void main() {
  vec3 n = normalize(v_normal);
  vec3 v = normalize(f_eyePos - v_worldPos);
  vec4 albedo = texture2D(s_albedo, v_uv);
  vec3 diffuse = f_sunColour * max(dot(n, -f_sunDir), 0.0);
  vec3 h = normalize(v - f_sunDir);
  vec3 specular = f_sunColour * pow(max(dot(n, h), 0.0), f_shininess);
  for (int i = 0; i < 2; i++) {
    vec3 l = f_pointLights[i].xyz - v_worldPos;
    float d = length(l);
    l /= d;
    float att = clamp(1.0 - d / f_pointLights[i].w, 0.0, 1.0);
    att *= att;
    diffuse += f_pointColours[i] * max(dot(n, l), 0.0) * att;
    specular += f_pointColours[i] * pow(max(dot(n, normalize(l + v)), 0.0), f_shininess) * att;
  }
  gl_FragColor = vec4(albedo.rgb * (diffuse + vec3(0.05)) + specular * 0.5, albedo.a);
}
)glsl";

// Expands the stored normal from 0..1 to -1..1, so a texel of (0.5, 0.5, 1) means straight up from
// the surface. Lighting is done in tangent space, which relies on kTangentVert having rotated both
// the light and view vectors there.
inline constexpr char kNormalMapFrag[] = R"glsl(
precision mediump float;
uniform sampler2D s_albedo;
uniform sampler2D s_normal;
uniform vec3 f_lightColour;
varying vec2 v_uv;
varying vec3 v_tangentLight;
varying vec3 v_tangentView;
void main() {
  vec3 n = normalize(texture2D(s_normal, v_uv).xyz * 2.0 - 1.0);
  vec3 l = normalize(v_tangentLight);
  vec3 v = normalize(v_tangentView);
  vec3 h = normalize(l + v);
  vec4 albedo = texture2D(s_albedo, v_uv);
  float diffuse = max(dot(n, l), 0.0);
  float specular = pow(max(dot(n, h), 0.0), 32.0);
  gl_FragColor = vec4(albedo.rgb * f_lightColour * diffuse + vec3(specular) * 0.3 + albedo.rgb * 0.08,
                      albedo.a);
}
)glsl";

inline constexpr char kPbrFrag[] = R"glsl(
precision mediump float;
uniform sampler2D s_albedo;
uniform sampler2D s_metalRough;
uniform vec3 f_eyePos;
uniform vec3 f_lightDir;
uniform vec3 f_lightColour;
uniform float f_exposure;
varying vec2 v_uv;
varying vec3 v_normal;
varying vec3 v_worldPos;
const float kPi = 3.14159265;
float distributionGgx(float nh, float roughness) {
  float a = roughness * roughness;
  float a2 = a * a;
  float d = nh * nh * (a2 - 1.0) + 1.0;
  return a2 / (kPi * d * d);
}
float geometrySchlick(float nv, float nl, float roughness) {
  float k = (roughness + 1.0) * (roughness + 1.0) / 8.0;
  return nv / (nv * (1.0 - k) + k) * (nl / (nl * (1.0 - k) + k));
}
vec3 fresnelSchlick(float cosTheta, vec3 f0) {
  return f0 + (1.0 - f0) * pow(1.0 - cosTheta, 5.0);
}
void main() {
  vec3 albedo = pow(texture2D(s_albedo, v_uv).rgb, vec3(2.2));
  vec2 mr = texture2D(s_metalRough, v_uv).bg;
  float metallic = mr.x;
  float roughness = max(mr.y, 0.05);
  vec3 n = normalize(v_normal);
  vec3 v = normalize(f_eyePos - v_worldPos);
  vec3 l = normalize(-f_lightDir);
  vec3 h = normalize(v + l);
  float nl = max(dot(n, l), 0.0);
  float nv = max(dot(n, v), 0.001);
  vec3 f0 = mix(vec3(0.04), albedo, metallic);
  vec3 f = fresnelSchlick(max(dot(h, v), 0.0), f0);
  float d = distributionGgx(max(dot(n, h), 0.0), roughness);
  float g = geometrySchlick(nv, nl, roughness);
  vec3 specular = d * g * f / (4.0 * nv * nl + 0.001);
  vec3 kd = (vec3(1.0) - f) * (1.0 - metallic);
  vec3 colour = (kd * albedo / kPi + specular) * f_lightColour * nl + albedo * 0.03;
  colour = vec3(1.0) - exp(-colour * f_exposure);
  gl_FragColor = vec4(pow(colour, vec3(1.0 / 2.2)), 1.0);
}
)glsl";

// All lighting was worked out per vertex in kSkinnedGouraudVert, so this only scales the albedo
// and leaves its alpha alone.
inline constexpr char kGouraudFrag[] = R"glsl(
precision mediump float;
uniform sampler2D s_albedo;
varying vec2 v_uv;
varying vec3 v_lighting;
void main() {
  vec4 c = texture2D(s_albedo, v_uv);
  gl_FragColor = vec4(c.rgb * v_lighting, c.a);
}
)glsl";

// The thresholds are strict, so d = 0.8 falls in the 0.7 band. Surfaces facing away give a
// negative d and land in the 0.25 band, so they are dimmed rather than black. The rim starts where
// dot(n, v) drops below 0.4 and is full at the silhouette.
inline constexpr char kToonFrag[] = R"glsl(
precision mediump float;
uniform sampler2D s_albedo;
uniform vec3 f_lightDir;
uniform vec3 f_eyePos;
uniform vec3 f_rimColour;
varying vec2 v_uv;
varying vec3 v_normal;
varying vec3 v_worldPos;
void main() {
  vec3 n = normalize(v_normal);
  float d = dot(n, -f_lightDir);
  float band;
  if (d > 0.8) band = 1.0;
  else if (d > 0.4) band = 0.7;
  else if (d > 0.1) band = 0.45;
  else band = 0.25;
  vec3 v = normalize(f_eyePos - v_worldPos);
  float rim = smoothstep(0.6, 1.0, 1.0 - max(dot(n, v), 0.0));
  vec4 albedo = texture2D(s_albedo, v_uv);
  gl_FragColor = vec4(albedo.rgb * band + f_rimColour * rim, albedo.a);
}
)glsl";

// The ambient colour follows the normal's y: 1 gives sky, -1 ground and 0 an even mix. Fog takes
// the larger of a linear and an exponential term. For a range of (10, 50), distance 30 gives a
// linear fog of 0.5. The two ends of the range must differ, and a density of 0 leaves the linear
// term alone in charge.
inline constexpr char kHemisphereFogFrag[] = R"glsl(
precision mediump float;
uniform sampler2D s_albedo;
uniform vec3 f_skyColour;
uniform vec3 f_groundColour;
uniform vec3 f_fogColour;
uniform vec3 f_eyePos;
uniform vec2 f_fogRange;
uniform float f_fogDensity;
varying vec2 v_uv;
varying vec3 v_normal;
varying vec3 v_worldPos;
void main() {
  vec3 n = normalize(v_normal);
  vec3 ambient = mix(f_groundColour, f_skyColour, n.y * 0.5 + 0.5);
  vec4 albedo = texture2D(s_albedo, v_uv);
  vec3 colour = albedo.rgb * ambient;
  float dist = length(v_worldPos - f_eyePos);
  float linearFog = clamp((dist - f_fogRange.x) / (f_fogRange.y - f_fogRange.x), 0.0, 1.0);
  float expFog = 1.0 - exp(-dist * f_fogDensity);
  gl_FragColor = vec4(mix(colour, f_fogColour, max(linearFog, expFog)), albedo.a);
}
)glsl";

inline constexpr char kDissolveFrag[] = R"glsl(
precision mediump float;
uniform sampler2D s_albedo;
uniform sampler2D s_noise;
uniform float f_threshold;
uniform vec3 f_edgeColour;
varying vec2 v_uv;
varying vec3 v_normal;
varying vec3 v_worldPos;
void main() {
  float noise = texture2D(s_noise, v_uv * 2.0).r;
  if (noise < f_threshold) discard;
  float edge = 1.0 - smoothstep(0.0, 0.05, noise - f_threshold);
  vec4 albedo = texture2D(s_albedo, v_uv);
  float light = max(dot(normalize(v_normal), vec3(0.3, 0.9, 0.3)), 0.2);
  gl_FragColor = vec4(albedo.rgb * light + f_edgeColour * edge * 3.0, albedo.a);
}
)glsl";

// reflect() expects a vector running towards the surface, so i goes from eye to surface and is
// negated for the Fresnel term. Seen head-on the mix equals f_reflectivity; at grazing angles it
// rises to 1 whatever that value is.
inline constexpr char kReflectionFrag[] = R"glsl(
precision mediump float;
uniform samplerCube s_environment;
uniform sampler2D s_albedo;
uniform vec3 f_eyePos;
uniform float f_reflectivity;
varying vec2 v_uv;
varying vec3 v_normal;
varying vec3 v_worldPos;
void main() {
  vec3 n = normalize(v_normal);
  vec3 i = normalize(v_worldPos - f_eyePos);
  vec3 r = reflect(i, n);
  float fresnel = f_reflectivity + (1.0 - f_reflectivity) * pow(1.0 - max(dot(-i, n), 0.0), 5.0);
  vec4 env = textureCube(s_environment, r);
  vec4 base = texture2D(s_albedo, v_uv);
  gl_FragColor = vec4(mix(base.rgb, env.rgb, fresnel), base.a);
}
)glsl";

// Averages nine depth comparisons around the projected point. unpackDepth weights the channels by
// powers of 1/255 and must stay the inverse of kDepthPackFrag. The map needs nearest filtering, as
// blending packed channels separately does not blend the depth they encode. Subtracting 0.002 from
// the receiver's depth keeps a surface from shadowing itself. With nl = 1 and six of nine samples
// lit, the factor is 0.15 + 0.85 * 0.667, about 0.72.
inline constexpr char kShadowPcfFrag[] = R"glsl(
precision mediump float;
uniform sampler2D s_albedo;
uniform sampler2D s_shadowMap;
uniform vec3 f_lightDir;
uniform vec2 f_texelSize;
varying vec2 v_uv;
varying vec3 v_normal;
varying vec4 v_shadowCoord;
float unpackDepth(vec4 rgba) {
  return dot(rgba, vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
}
void main() {
  vec3 coord = v_shadowCoord.xyz / v_shadowCoord.w;
  float lit = 0.0;
  for (int y = -1; y <= 1; y++) {
    for (int x = -1; x <= 1; x++) {
      float depth = unpackDepth(texture2D(s_shadowMap, coord.xy + vec2(float(x), float(y)) * f_texelSize));
      lit += coord.z - 0.002 > depth ? 0.0 : 1.0;
    }
  }
  lit /= 9.0;
  float nl = max(dot(normalize(v_normal), -f_lightDir), 0.0);
  vec4 albedo = texture2D(s_albedo, v_uv);
  gl_FragColor = vec4(albedo.rgb * (0.15 + 0.85 * nl * lit), albedo.a);
}
)glsl";

// Splits one depth over four channels, each holding a finer part. Subtracting the next channel /
// 255 removes what that channel already carries, so rounding to 8 bits does not count it twice.
// For depth 0.5 every fract() is 0.5; the first three channels become 127/255 and the last stays
// 0.5, and unpackDepth adds them back to 0.5. The last factor is 0 because no finer channel
// follows.
inline constexpr char kDepthPackFrag[] = R"glsl(
precision mediump float;
varying float v_depth;
void main() {
  vec4 enc = fract(vec4(1.0, 255.0, 65025.0, 16581375.0) * v_depth);
  enc -= enc.yzww * vec4(1.0 / 255.0, 1.0 / 255.0, 1.0 / 255.0, 0.0);
  gl_FragColor = enc;
}
)glsl";

// Adds a tight sun disc and a horizon glow to the cube map. The glow falls off quickly: at d.y = 0
// its factor is 1, while at d.y = 0.5 it is only 1/256.
inline constexpr char kSkyboxFrag[] = R"glsl(
precision mediump float;
uniform samplerCube s_sky;
uniform vec3 f_sunDir;
uniform vec3 f_sunColour;
varying vec3 v_direction;
void main() {
  vec3 d = normalize(v_direction);
  vec3 sky = textureCube(s_sky, d).rgb;
  float sun = pow(max(dot(d, -f_sunDir), 0.0), 256.0);
  float horizon = 1.0 - abs(d.y);
  gl_FragColor = vec4(sky + f_sunColour * sun + vec3(0.3, 0.35, 0.4) * pow(horizon, 8.0), 1.0);
}
)glsl";

// The .xzy swizzle moves the map's blue, its outward axis, onto y, the up axis of the water
// surface. Two samples at unrelated scales hide the tiling. Reflection is 2% looking straight down
// and rises to 100% at grazing angles. The deep colour takes over fully once v.y reaches about
// 0.67. f_sunDir already runs towards the surface, so it goes into reflect() without a sign
// change.
inline constexpr char kWaterFrag[] = R"glsl(
precision mediump float;
uniform samplerCube s_environment;
uniform sampler2D s_ripples;
uniform vec3 f_deepColour;
uniform vec3 f_shallowColour;
uniform vec3 f_sunDir;
varying vec3 v_normal;
varying vec3 v_toEye;
varying vec2 v_uv;
void main() {
  vec3 ripple = texture2D(s_ripples, v_uv).xzy * 2.0 - 1.0;
  ripple += texture2D(s_ripples, v_uv * 2.3 + vec2(0.3, 0.7)).xzy * 2.0 - 1.0;
  vec3 n = normalize(v_normal + ripple * 0.15);
  vec3 v = normalize(v_toEye);
  float fresnel = 0.02 + 0.98 * pow(1.0 - max(dot(n, v), 0.0), 5.0);
  vec3 reflection = textureCube(s_environment, reflect(-v, n)).rgb;
  vec3 water = mix(f_shallowColour, f_deepColour, clamp(v.y * 1.5, 0.0, 1.0));
  float specular = pow(max(dot(reflect(f_sunDir, n), v), 0.0), 128.0);
  gl_FragColor = vec4(mix(water, reflection, fresnel) + vec3(specular), 0.9);
}
)glsl";

// Divides the four splat weights by their sum, so (0.2, 0.2, 0, 0) becomes an even mix of grass
// and rock; the 0.001 floor avoids dividing by zero where nothing is painted. kTerrainVert scales
// the UV by 0.125, so the splat map covers 128 world units and the detail textures repeat every 2.
// fog is the share of surface colour that survives, which is why the fog colour comes first in
// mix().
inline constexpr char kTerrainFrag[] = R"glsl(
precision mediump float;
uniform sampler2D s_splat;
uniform sampler2D s_grass;
uniform sampler2D s_rock;
uniform sampler2D s_sand;
uniform sampler2D s_snow;
uniform vec3 f_sunDir;
uniform vec3 f_fogColour;
uniform float f_fogDensity;
varying vec2 v_uv;
varying vec3 v_normal;
varying float v_fogDistance;
void main() {
  vec4 w = texture2D(s_splat, v_uv * 0.0625);
  w /= max(w.r + w.g + w.b + w.a, 0.001);
  vec2 detail = v_uv * 4.0;
  vec3 colour = texture2D(s_grass, detail).rgb * w.r + texture2D(s_rock, detail).rgb * w.g +
                texture2D(s_sand, detail).rgb * w.b + texture2D(s_snow, detail).rgb * w.a;
  float light = max(dot(normalize(v_normal), -f_sunDir), 0.0) * 0.8 + 0.2;
  float fog = exp(-v_fogDistance * f_fogDensity);
  gl_FragColor = vec4(mix(f_fogColour, colour * light, fog), 1.0);
}
)glsl";

// Fades particles out as they near the camera, so they do not pop when clipped: with f_near = 1
// and a fade distance of 2, depth 2 gives half the alpha. The fade distance must not be zero. The
// colour is written premultiplied, so blending has to use a source factor of one.
inline constexpr char kParticleFrag[] = R"glsl(
precision mediump float;
uniform sampler2D s_sprite;
uniform float f_near;
uniform float f_fadeDistance;
varying vec2 v_uv;
varying vec4 v_colour;
varying float v_depth;
void main() {
  vec4 c = texture2D(s_sprite, v_uv) * v_colour;
  c.a *= clamp((v_depth - f_near) / f_fadeDistance, 0.0, 1.0);
  if (c.a < 0.01) discard;
  gl_FragColor = vec4(c.rgb * c.a, c.a);
}
)glsl";

// Cuts the leaf shape with an alpha test and writes opaque pixels, so foliage needs neither
// blending nor sorting by depth.
inline constexpr char kFoliageFrag[] = R"glsl(
precision mediump float;
uniform sampler2D s_leaves;
uniform float f_alphaCutoff;
varying vec2 v_uv;
varying vec4 v_colour;
void main() {
  vec4 c = texture2D(s_leaves, v_uv);
  if (c.a < f_alphaCutoff) discard;
  gl_FragColor = vec4(c.rgb * v_colour.rgb, 1.0);
}
)glsl";

// One direction of a separable blur: run it once with a horizontal and once with a vertical step
// of one texel. The centre weight plus twice the other four comes to about 1, so brightness is
// kept; changing one weight means rebalancing the rest. The array is filled by assignments because
// ES 1.00 has no array initialisers.
inline constexpr char kBlurFrag[] = R"glsl(
precision mediump float;
uniform sampler2D s_source;
uniform vec2 f_direction;
varying vec2 v_uv;
void main() {
  float weights[5];
  weights[0] = 0.227027;
  weights[1] = 0.1945946;
  weights[2] = 0.1216216;
  weights[3] = 0.054054;
  weights[4] = 0.016216;
  vec4 sum = texture2D(s_source, v_uv) * weights[0];
  for (int i = 1; i < 5; i++) {
    vec2 offset = f_direction * float(i);
    sum += texture2D(s_source, v_uv + offset) * weights[i];
    sum += texture2D(s_source, v_uv - offset) * weights[i];
  }
  gl_FragColor = sum;
}
)glsl";

// Keeps the bright parts with a soft start instead of a hard cut. With threshold 1 and knee 0.5,
// brightness 0.5 contributes nothing, 1.0 contributes about 0.125, and at 1.5 the curve meets the
// plain brightness - threshold at 0.5. Dividing by the brightness turns this into a scale factor,
// so the hue is kept. The small constants cover a knee of 0 and black pixels.
inline constexpr char kBrightPassFrag[] = R"glsl(
precision mediump float;
uniform sampler2D s_scene;
uniform float f_threshold;
uniform float f_knee;
varying vec2 v_uv;
void main() {
  vec3 c = texture2D(s_scene, v_uv).rgb;
  float brightness = max(c.r, max(c.g, c.b));
  float soft = clamp(brightness - f_threshold + f_knee, 0.0, 2.0 * f_knee);
  soft = soft * soft / (4.0 * f_knee + 0.0001);
  float contribution = max(soft, brightness - f_threshold) / max(brightness, 0.0001);
  gl_FragColor = vec4(c * contribution, 1.0);
}
)glsl";

// Bloom is added before exposure and the curve, so it is compressed together with the scene. The
// curve maps 0 to 0 and 1 to about 0.80. At a corner dot(centred, centred) is 0.5, so f_vignette
// has to stay at or below 2; above that the base of pow() turns negative there, which GLSL leaves
// undefined.
inline constexpr char kTonemapFrag[] = R"glsl(
precision mediump float;
uniform sampler2D s_scene;
uniform sampler2D s_bloom;
uniform float f_exposure;
uniform float f_bloomStrength;
uniform float f_vignette;
varying vec2 v_uv;
vec3 aces(vec3 x) {
  return clamp((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
}
void main() {
  vec3 hdr = texture2D(s_scene, v_uv).rgb + texture2D(s_bloom, v_uv).rgb * f_bloomStrength;
  vec3 mapped = aces(hdr * f_exposure);
  vec2 centred = v_uv - 0.5;
  float vignette = 1.0 - dot(centred, centred) * f_vignette;
  gl_FragColor = vec4(pow(mapped * vignette, vec3(1.0 / 2.2)), 1.0);
}
)glsl";

// Finds the local edge from the luma of the centre and its four diagonal neighbours and blurs
// along it. With both upper samples at 1 and both lower at 0, dir is (-2, 0), along the horizontal
// edge; scaling gives -32 and the clamp limits it to -8 texels. rgbA uses two near samples, and
// rgbB adds two at the ends, up to 4 texels away. If rgbB's luma leaves the neighbourhood's range,
// the far samples hit something else, so rgbA is used.
inline constexpr char kFxaaFrag[] = R"glsl(
precision mediump float;
uniform sampler2D s_scene;
uniform vec2 f_texel;
varying vec2 v_uv;
const vec3 kLuma = vec3(0.299, 0.587, 0.114);
void main() {
  vec3 rgbNW = texture2D(s_scene, v_uv + vec2(-1.0, -1.0) * f_texel).rgb;
  vec3 rgbNE = texture2D(s_scene, v_uv + vec2(1.0, -1.0) * f_texel).rgb;
  vec3 rgbSW = texture2D(s_scene, v_uv + vec2(-1.0, 1.0) * f_texel).rgb;
  vec3 rgbSE = texture2D(s_scene, v_uv + vec2(1.0, 1.0) * f_texel).rgb;
  vec3 rgbM = texture2D(s_scene, v_uv).rgb;
  float lumaNW = dot(rgbNW, kLuma);
  float lumaNE = dot(rgbNE, kLuma);
  float lumaSW = dot(rgbSW, kLuma);
  float lumaSE = dot(rgbSE, kLuma);
  float lumaM = dot(rgbM, kLuma);
  float lumaMin = min(lumaM, min(min(lumaNW, lumaNE), min(lumaSW, lumaSE)));
  float lumaMax = max(lumaM, max(max(lumaNW, lumaNE), max(lumaSW, lumaSE)));
  vec2 dir = vec2(-((lumaNW + lumaNE) - (lumaSW + lumaSE)), (lumaNW + lumaSW) - (lumaNE + lumaSE));
  float reduce = max((lumaNW + lumaNE + lumaSW + lumaSE) * 0.03125, 0.0078125);
  float rcpDirMin = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
  dir = clamp(dir * rcpDirMin, vec2(-8.0), vec2(8.0)) * f_texel;
  vec3 rgbA = 0.5 * (texture2D(s_scene, v_uv + dir * (1.0 / 3.0 - 0.5)).rgb +
                     texture2D(s_scene, v_uv + dir * (2.0 / 3.0 - 0.5)).rgb);
  vec3 rgbB = rgbA * 0.5 + 0.25 * (texture2D(s_scene, v_uv + dir * -0.5).rgb +
                                   texture2D(s_scene, v_uv + dir * 0.5).rgb);
  float lumaB = dot(rgbB, kLuma);
  gl_FragColor = vec4((lumaB < lumaMin || lumaB > lumaMax) ? rgbA : rgbB, 1.0);
}
)glsl";

// The order matters: lift and gain, gamma, saturation, then contrast. Lift raises blacks and
// leaves white alone: 0.1 turns 0 into 0.1 and keeps 1 at 1. The max() is needed because pow() of
// a negative base is undefined. Every gamma component must be non-zero. Contrast pivots on 0.5, so
// mid grey does not move.
inline constexpr char kColourGradeFrag[] = R"glsl(
precision mediump float;
uniform sampler2D s_scene;
uniform vec3 f_lift;
uniform vec3 f_gamma;
uniform vec3 f_gain;
uniform float f_saturation;
uniform float f_contrast;
varying vec2 v_uv;
void main() {
  vec3 c = texture2D(s_scene, v_uv).rgb;
  c = f_gain * (c + f_lift * (1.0 - c));
  c = pow(max(c, vec3(0.0)), 1.0 / f_gamma);
  float luma = dot(c, vec3(0.2126, 0.7152, 0.0722));
  c = mix(vec3(luma), c, f_saturation);
  c = (c - 0.5) * f_contrast + 0.5;
  gl_FragColor = vec4(clamp(c, 0.0, 1.0), 1.0);
}
)glsl";

// Samples red and blue at opposite offsets that grow with distance from the centre, so the middle
// of the picture stays sharp. Subtracting 0.5 centres the grain on zero, so it varies the
// brightness both ways rather than lifting it.
inline constexpr char kChromaticGrainFrag[] = R"glsl(
precision mediump float;
uniform sampler2D s_scene;
uniform float f_amount;
uniform float f_time;
uniform float f_grain;
varying vec2 v_uv;
float hash(vec2 p) {
  return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453);
}
void main() {
  vec2 dir = v_uv - 0.5;
  float r = texture2D(s_scene, v_uv + dir * f_amount).r;
  float g = texture2D(s_scene, v_uv).g;
  float b = texture2D(s_scene, v_uv - dir * f_amount).b;
  float noise = hash(v_uv * 1000.0 + f_time) - 0.5;
  gl_FragColor = vec4(vec3(r, g, b) + noise * f_grain, 1.0);
}
)glsl";

// f_strength blends from the untouched source at 0 to full sepia at 1. The red and green rows sum
// to more than 1 (1.351 and 1.203), so bright input can exceed 1 and is clamped when written to a
// normalised target.
inline constexpr char kSepiaFrag[] = R"glsl(
precision mediump float;
uniform sampler2D s_scene;
uniform float f_strength;
varying vec2 v_uv;
void main() {
  vec4 c = texture2D(s_scene, v_uv);
  vec3 sepia = vec3(dot(c.rgb, vec3(0.393, 0.769, 0.189)),
                    dot(c.rgb, vec3(0.349, 0.686, 0.168)),
                    dot(c.rgb, vec3(0.272, 0.534, 0.131)));
  gl_FragColor = vec4(mix(c.rgb, sepia, f_strength), c.a);
}
)glsl";

// Adds four octaves of value noise with weights 0.5, 0.25, 0.125 and 0.0625, so the sum stays
// below 0.9375. The curve in u has zero slope at the lattice points, which hides the cell borders.
// Scaling by 2.03 rather than 2 keeps the octaves' lattices from lining up. Only values between
// 0.45 and 0.75 form the soft cloud edge.
inline constexpr char kCloudsFrag[] = R"glsl(
precision mediump float;
uniform float f_time;
uniform vec3 f_skyTop;
uniform vec3 f_skyBottom;
varying vec2 v_uv;
float hash(vec2 p) {
  return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453);
}
float noise(vec2 p) {
  vec2 i = floor(p);
  vec2 f = fract(p);
  vec2 u = f * f * (3.0 - 2.0 * f);
  return mix(mix(hash(i), hash(i + vec2(1.0, 0.0)), u.x),
             mix(hash(i + vec2(0.0, 1.0)), hash(i + vec2(1.0, 1.0)), u.x), u.y);
}
void main() {
  vec2 p = v_uv * 4.0 + vec2(f_time * 0.05, 0.0);
  float amplitude = 0.5;
  float sum = 0.0;
  for (int i = 0; i < 4; i++) {
    sum += noise(p) * amplitude;
    p *= 2.03;
    amplitude *= 0.5;
  }
  vec3 sky = mix(f_skyBottom, f_skyTop, v_uv.y);
  gl_FragColor = vec4(mix(sky, vec3(1.0), smoothstep(0.45, 0.75, sum)), 1.0);
}
)glsl";

// The opacity is applied to alpha before the colour is multiplied by it, so the output stays
// correctly premultiplied while fading.
inline constexpr char kUiTexturedFrag[] = R"glsl(
precision mediump float;
uniform sampler2D s_atlas;
uniform float f_opacity;
varying vec2 v_uv;
varying vec4 v_colour;
void main() {
  vec4 c = texture2D(s_atlas, v_uv) * v_colour;
  c.a *= f_opacity;
  gl_FragColor = vec4(c.rgb * c.a, c.a);
}
)glsl";

inline constexpr char kSdfTextFrag[] = R"glsl(
precision mediump float;
uniform sampler2D s_glyphs;
uniform vec4 f_outlineColour;
uniform float f_smoothing;
uniform float f_outlineWidth;
varying vec2 v_uv;
varying vec4 v_colour;
void main() {
  float dist = texture2D(s_glyphs, v_uv).a;
  float alpha = smoothstep(0.5 - f_smoothing, 0.5 + f_smoothing, dist);
  float outline = smoothstep(0.5 - f_outlineWidth - f_smoothing, 0.5 - f_outlineWidth + f_smoothing, dist);
  vec4 c = mix(f_outlineColour, v_colour, alpha);
  c.a *= outline;
  gl_FragColor = c;
}
)glsl";

// v_rect packs width, height, corner radius and the half-width of the soft edge, which must be
// above 0. v_local is measured from a corner and recentred here. roundedBox is negative inside and
// 0 on the outline: for a 100 x 40 box with radius 8, the point (50, 0) gives q = (-42, 8) and 8 -
// 8 = 0. Shifting d by the border width moves the inner edge inwards, so the border lies within
// the rectangle.
inline constexpr char kUiRoundedRectFrag[] = R"glsl(
precision mediump float;
uniform vec4 f_borderColour;
uniform float f_borderWidth;
varying vec2 v_local;
varying vec4 v_colour;
varying vec4 v_rect;
float roundedBox(vec2 p, vec2 halfSize, float radius) {
  vec2 q = abs(p) - halfSize + radius;
  return min(max(q.x, q.y), 0.0) + length(max(q, 0.0)) - radius;
}
void main() {
  vec2 halfSize = v_rect.xy * 0.5;
  float d = roundedBox(v_local - halfSize, halfSize, v_rect.z);
  float aa = v_rect.w;
  float fill = 1.0 - smoothstep(-aa, aa, d);
  float border = 1.0 - smoothstep(-aa, aa, d + f_borderWidth);
  vec4 c = mix(f_borderColour, v_colour, border);
  c.a *= fill;
  if (c.a <= 0.0) discard;
  gl_FragColor = c;
}
)glsl";

// Each stop is mixed over the previous result; its weight is 0 before its segment and 1 after it.
// With positions 0, 0.25, 0.5, 1 and t = 0.375, the result is halfway between stops 1 and 2. The
// positions must ascend. Two equal positions make a hard step, as the 0.0001 floor stands in for
// the zero width.
inline constexpr char kUiGradientFrag[] = R"glsl(
precision mediump float;
uniform vec4 f_stops[4];
uniform float f_positions[4];
varying vec2 v_uv;
varying vec4 v_colour;
void main() {
  float t = clamp(v_uv.y, 0.0, 1.0);
  vec4 c = f_stops[0];
  for (int i = 1; i < 4; i++) {
    float w = clamp((t - f_positions[i - 1]) / max(f_positions[i] - f_positions[i - 1], 0.0001), 0.0, 1.0);
    c = mix(c, f_stops[i], w);
  }
  gl_FragColor = c * v_colour;
}
)glsl";

// ---- ES 3.00 programs of their own -----------------------------------------

inline constexpr char kInstancedVert300[] = R"glsl(#version 300 es
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_instanceOffsetScale;
layout(location = 4) in vec4 a_instanceColour;
uniform Camera {
  mat4 viewProjection;
  vec4 eyePos;
  vec4 time;
};
out vec2 v_uv;
out vec3 v_normal;
out vec3 v_worldPos;
flat out vec4 v_instanceColour;
void main() {
  vec3 world = a_position * a_instanceOffsetScale.w + a_instanceOffsetScale.xyz;
  v_worldPos = world;
  v_normal = a_normal;
  v_uv = a_uv;
  v_instanceColour = a_instanceColour;
  gl_Position = viewProjection * vec4(world, 1.0);
}
)glsl";

// This block has an instance name, so its members are reached through u_lights, while the vertex
// stage's Camera members are used bare. v_instanceColour is flat on both sides, so it is not
// interpolated across the triangle.
inline constexpr char kInstancedFrag300[] = R"glsl(#version 300 es
precision mediump float;
uniform sampler2D s_albedo;
uniform Lights {
  vec4 direction;
  vec4 colour;
  vec4 ambient;
} u_lights;
in vec2 v_uv;
in vec3 v_normal;
in vec3 v_worldPos;
flat in vec4 v_instanceColour;
out vec4 o_colour;
void main() {
  vec3 n = normalize(v_normal);
  float nl = max(dot(n, -u_lights.direction.xyz), 0.0);
  vec4 albedo = texture(s_albedo, v_uv) * v_instanceColour;
  o_colour = vec4(albedo.rgb * (u_lights.ambient.rgb + u_lights.colour.rgb * nl), albedo.a);
}
)glsl";

// Loops up to a uniform count, which the minimum loop rules of ES 1.00 do not allow. f_lightCount
// must not exceed 8, the size of both arrays. A light counts only if its mask bit is set: a mask
// of 5 selects lights 0 and 2. The highp int default applies to the unsigned mask as well.
inline constexpr char kTileLightsFrag300[] = R"glsl(#version 300 es
precision mediump float;
precision highp int;
uniform sampler2D s_albedo;
uniform vec4 f_lightPosRange[8];
uniform vec4 f_lightColour[8];
uniform int f_lightCount;
uniform uint f_lightMask;
in vec2 v_uv;
in vec3 v_normal;
in vec3 v_worldPos;
out vec4 o_colour;
void main() {
  vec3 n = normalize(v_normal);
  vec3 sum = vec3(0.03);
  for (int i = 0; i < f_lightCount; ++i) {
    if ((f_lightMask & (1u << uint(i))) == 0u) continue;
    vec3 l = f_lightPosRange[i].xyz - v_worldPos;
    float d = length(l);
    float att = clamp(1.0 - d / f_lightPosRange[i].w, 0.0, 1.0);
    sum += f_lightColour[i].rgb * max(dot(n, l / d), 0.0) * att * att;
  }
  vec4 albedo = texture(s_albedo, v_uv);
  o_colour = vec4(albedo.rgb * sum, albedo.a);
}
)glsl";

// Every case, including default, assigns c before it is written out. An unknown mode shows
// magenta, which makes a wrong f_mode easy to spot.
inline constexpr char kDebugViewFrag300[] = R"glsl(#version 300 es
precision mediump float;
uniform sampler2D s_albedo;
uniform int f_mode;
in vec2 v_uv;
in vec3 v_normal;
in vec3 v_worldPos;
out vec4 o_colour;
void main() {
  vec4 c;
  switch (f_mode) {
    case 0: c = texture(s_albedo, v_uv); break;
    case 1: c = vec4(normalize(v_normal) * 0.5 + 0.5, 1.0); break;
    case 2: c = vec4(fract(v_worldPos), 1.0); break;
    case 3: c = vec4(v_uv, 0.0, 1.0); break;
    default: c = vec4(1.0, 0.0, 1.0, 1.0); break;
  }
  o_colour = c;
}
)glsl";

// texelFetch() takes integer texel positions and ignores the sampler's wrap mode and filtering,
// and a position outside the image is undefined. The clamp covers that: a UV of 1.0 gives p = size
// and is brought back to size - 1. Border pixels therefore count their nearest texels more than
// once.
inline constexpr char kTexelFetchBlurFrag300[] = R"glsl(#version 300 es
precision mediump float;
uniform sampler2D s_source;
in vec2 v_uv;
out vec4 o_colour;
void main() {
  ivec2 size = textureSize(s_source, 0);
  ivec2 p = ivec2(v_uv * vec2(size));
  vec4 sum = vec4(0.0);
  for (int y = -1; y <= 1; ++y) {
    for (int x = -1; x <= 1; ++x) {
      sum += texelFetch(s_source, clamp(p + ivec2(x, y), ivec2(0), size - 1), 0);
    }
  }
  o_colour = sum / 9.0;
}
)glsl";

// ---- the pairs --------------------------------------------------------------

struct Pair {
  // Carries the prefix es100_ or es300_, which keeps the two forms of one program apart.
  std::string name;
  // Complete source, ready to compile. The ES 1.00 texts have no #version line, which by the
  // language's rule means version 100.
  std::string vertex;
  std::string fragment;
};

namespace detail {

// Replaces in place, left to right. from must not be empty: an empty string is found at every
// position, so the loop would not end.
inline void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text, so a replacement that contains its own pattern is
  // not matched again. The precision line in FragmentAs300 depends on this.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
}

// Takes the text by value and edits that copy, so the shared constants stay as they are. The
// replacement works on plain text, not tokens, so shader sources must use these words only as
// qualifiers.
inline std::string VertexAs300(std::string text) {
  ReplaceAll(text, "attribute ", "in ");
  ReplaceAll(text, "varying ", "out ");
  // The raw strings begin with a newline, which ends the #version line. ES 3.00 requires that
  // directive on the very first line, so it has to go in front of the text.
  return "#version 300 es" + text;
}

inline std::string FragmentAs300(std::string text) {
  ReplaceAll(text, "varying ", "in ");
  // Both lookups become texture(), which ES 3.00 overloads on the sampler type. Including the
  // bracket limits the match to calls.
  ReplaceAll(text, "texture2D(", "texture(");
  ReplaceAll(text, "textureCube(", "texture(");
  ReplaceAll(text, "gl_FragColor", "o_colour");
  // The output is declared after the precision line because a float output needs a precision, and
  // fragment shaders have no default for float. A shader without exactly this line would get no
  // declaration of o_colour and fail to compile, so each ES 1.00 fragment source has to contain it
  // once.
  ReplaceAll(text, "precision mediump float;\n", "precision mediump float;\nout vec4 o_colour;\n");
  return "#version 300 es" + text;
}

}  // namespace detail

// Every pair: the ES 1.00 ones, the same in ES 3.00 form, then the programs
// of ES 3.00 alone. Names are unique.
inline std::vector<Pair> Programs() {
  // Holds only pointers to the constant arrays above, which live as long as the program; the texts
  // are copied when a Pair is built.
  struct Source {
    const char* name;
    const char* vertex;
    const char* fragment;
  };
  // In each row the vertex shader must write every varying the fragment shader uses, with the same
  // type. Vertex uniforms start with u_ and fragment ones with f_ or s_, so the stages share no
  // uniform name. A shared one would have to match in precision too, and the vertex default is
  // highp while these fragment shaders set mediump. The 31 rows yield 62 pairs, and the four added
  // below make 66.
  static const Source kPairs[] = {
      {"mesh_unlit", kMeshVert, kUnlitFrag},
      {"mesh_blinn_phong", kMeshVert, kBlinnPhongFrag},
      {"mesh_pbr", kMeshVert, kPbrFrag},
      {"mesh_toon", kMeshVert, kToonFrag},
      {"mesh_hemisphere_fog", kMeshVert, kHemisphereFogFrag},
      {"mesh_dissolve", kMeshVert, kDissolveFrag},
      {"mesh_reflection", kMeshVert, kReflectionFrag},
      {"skinned_blinn_phong", kSkinnedVert, kBlinnPhongFrag},
      {"skinned_pbr", kSkinnedVert, kPbrFrag},
      {"skinned_gouraud", kSkinnedGouraudVert, kGouraudFrag},
      {"morph_blinn_phong", kMorphVert, kBlinnPhongFrag},
      {"normal_mapped", kTangentVert, kNormalMapFrag},
      {"shadow_depth", kDepthVert, kDepthPackFrag},
      {"shadow_receiver", kShadowReceiverVert, kShadowPcfFrag},
      {"skybox", kSkyVert, kSkyboxFrag},
      {"water", kWaterVert, kWaterFrag},
      {"terrain", kTerrainVert, kTerrainFrag},
      {"particles", kParticleVert, kParticleFrag},
      {"foliage", kFoliageVert, kFoliageFrag},
      {"post_blur", kQuadVert, kBlurFrag},
      {"post_bright_pass", kQuadVert, kBrightPassFrag},
      {"post_tonemap", kQuadVert, kTonemapFrag},
      {"post_fxaa", kQuadVert, kFxaaFrag},
      {"post_colour_grade", kQuadVert, kColourGradeFrag},
      {"post_chromatic_grain", kQuadVert, kChromaticGrainFrag},
      {"post_sepia", kQuadVert, kSepiaFrag},
      {"procedural_clouds", kQuadVert, kCloudsFrag},
      {"ui_textured", kUiVert, kUiTexturedFrag},
      {"ui_sdf_text", kUiVert, kSdfTextFrag},
      {"ui_gradient", kUiVert, kUiGradientFrag},
      {"ui_rounded_rect", kUiRectVert, kUiRoundedRectFrag},
  };
  std::vector<Pair> out;
  for (const Source& s : kPairs) out.push_back({std::string("es100_") + s.name, s.vertex, s.fragment});
  // A second loop keeps the two forms in separate runs: row i is at index i in ES 1.00 form and at
  // i + 31 in ES 3.00 form.
  for (const Source& s : kPairs) {
    out.push_back({std::string("es300_") + s.name, detail::VertexAs300(s.vertex), detail::FragmentAs300(s.fragment)});
  }
  // Converted once and used by two of the programs below, whose inputs v_uv, v_normal and
  // v_worldPos are the outputs of kMeshVert.
  const std::string mesh300 = detail::VertexAs300(kMeshVert);
  // Both sources already carry their #version line, so they are added as they are; a conversion
  // would put a second one in front.
  out.push_back({"es300_instanced_blocks", kInstancedVert300, kInstancedFrag300});
  out.push_back({"es300_tile_lights", mesh300, kTileLightsFrag300});
  out.push_back({"es300_debug_view", mesh300, kDebugViewFrag300});
  // Only the vertex side needs converting here, and v_uv is the one value passed between the
  // stages.
  out.push_back({"es300_post_texel_fetch", detail::VertexAs300(kQuadVert), kTexelFetchBlurFrag300});
  // The list is built afresh on every call and belongs to the caller, so a benchmark should fetch
  // it outside its timed section.
  return out;
}

}  // namespace shipped
