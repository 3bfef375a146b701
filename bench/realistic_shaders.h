// Realistic shaders of both versions and stages, a few KB each, written for
// the benchmarks: a skinned and lit vertex shader and a textured Phong
// fragment shader (ES 1.00), an instanced vertex shader and a PBR fragment
// shader (ES 3.00).
#pragma once

#include "sh_interface.h"

namespace benchshaders {

// The front end set up once, with every extension supported.
inline bool SetUpFrontEnd() {
  // Initialization comes before the limits are set. BM_Link reaches this through a function-local
  // static, so the pairs it measures share one set-up.
  ShInitialize();
  // One flag per extension, all on. A member added to the struct without a 1 here would be zero,
  // and its extension would count as unsupported.
  const ShExtensionSupport all = {1, 1, 1, 1, 1, 1, 1};
  ShSetResourceLimits(nullptr, &all);
  // The constant result lets a caller run the set-up as the initializer of a static bool. It says
  // that the calls were made, not that they succeeded.
  return true;
}

inline constexpr char kSkinningVert100[] = R"glsl(// Skinned and lit vertex shader.
attribute vec4 a_position;
attribute vec3 a_normal;
attribute vec2 a_uv;
attribute vec4 a_weights;
attribute vec4 a_bones;

uniform mat4 u_bones[16];
uniform mat4 u_viewProjection;
uniform mat3 u_normalMatrix;
uniform vec3 u_eye;

struct Light {
  vec3 position;
  vec3 color;
  float range;
};
uniform Light u_lights[4];
uniform int u_lightCount;

varying vec2 v_uv;
varying vec3 v_diffuse;
varying vec3 v_specular;
varying float v_fog;

#define SATURATE(x) clamp((x), 0.0, 1.0)

mat4 boneMatrix(vec4 weights, vec4 bones) {
  mat4 m = u_bones[int(bones.x)] * weights.x;
  m += u_bones[int(bones.y)] * weights.y;
  m += u_bones[int(bones.z)] * weights.z;
  m += u_bones[int(bones.w)] * weights.w;
  return m;
}

float attenuation(float distance, float range) {
  float t = SATURATE(1.0 - distance / range);
  return t * t;
}

void lightContribution(in Light light, in vec3 position, in vec3 normal, in vec3 view,
                       out vec3 diffuse, out vec3 specular) {
  vec3 toLight = light.position - position;
  float distance = length(toLight);
  vec3 l = toLight / max(distance, 0.0001);
  float nDotL = max(dot(normal, l), 0.0);
  float a = attenuation(distance, light.range);
  diffuse = light.color * nDotL * a;
  vec3 h = normalize(l + view);
  float nDotH = max(dot(normal, h), 0.0);
  specular = light.color * pow(nDotH, 32.0) * a;
}

float fogFactor(float depth) {
  const float density = 0.015;
  float f = exp2(-density * density * depth * depth * 1.442695);
  return SATURATE(f);
}

void main() {
  mat4 skin = boneMatrix(a_weights, a_bones);
  vec4 position = skin * a_position;
  vec3 normal = normalize(u_normalMatrix * (mat3(skin[0].xyz, skin[1].xyz, skin[2].xyz) * a_normal));
  vec3 view = normalize(u_eye - position.xyz);
  vec3 diffuse = vec3(0.0);
  vec3 specular = vec3(0.0);
  for (int i = 0; i < 4; i++) {
    if (i >= u_lightCount) {
      break;
    }
    vec3 d;
    vec3 s;
    lightContribution(u_lights[i], position.xyz, normal, view, d, s);
    diffuse += d;
    specular += s;
  }
  v_uv = a_uv;
  v_diffuse = diffuse;
  v_specular = specular;
  gl_Position = u_viewProjection * position;
  v_fog = fogFactor(gl_Position.w);
}
)glsl";

// Reads the varyings of kSkinningVert100 and gives the translator varied control flow: a discard,
// a while loop, a do loop, an if chain and an inner scope with its own default precision. u_mode
// picks one colour treatment: 1 posterizes, 2 lowers the saturation, any other value tone-maps.
// With four levels the step is 0.25, so 0.6 becomes floor(2.4) * 0.25 = 0.5. The tone map c / (c +
// 1) takes 1 to 0.5 and 3 to 0.75. The kLuma weights add up to 1, so a grey colour passes through
// saturation unchanged.
inline constexpr char kPhongFrag100[] = R"glsl(// Textured Phong fragment shader with a detail map, alpha test and fog.
precision mediump float;

uniform sampler2D u_albedo;
uniform sampler2D u_detail;
uniform samplerCube u_environment;
uniform vec4 u_fogColor;
uniform float u_alphaCutoff;
uniform float u_detailScale;
uniform float u_reflectivity;
uniform int u_mode;

varying vec2 v_uv;
varying vec3 v_diffuse;
varying vec3 v_specular;
varying float v_fog;

const vec3 kLuma = vec3(0.299, 0.587, 0.114);

float luminance(vec3 c) {
  return dot(c, kLuma);
}

vec3 toneMap(vec3 c) {
  return c / (c + vec3(1.0));
}

vec3 saturation(vec3 c, float amount) {
  float l = luminance(c);
  return mix(vec3(l), c, amount);
}

vec4 sampleAlbedo(vec2 uv) {
  vec4 base = texture2D(u_albedo, uv);
  vec4 detail = texture2D(u_detail, uv * u_detailScale);
  return vec4(base.rgb * detail.rgb * 2.0, base.a);
}

vec3 posterize(vec3 c, float levels) {
  vec3 result = c;
  float step = 1.0 / levels;
  int i = 0;
  while (i < 3) {
    result[i] = floor(result[i] / step) * step;
    i++;
  }
  return result;
}

void main() {
  vec4 albedo = sampleAlbedo(v_uv);
  if (albedo.a < u_alphaCutoff) {
    discard;
  }
  vec3 color = albedo.rgb * v_diffuse + v_specular;
  {
    precision highp float;
    vec3 reflected = textureCube(u_environment, normalize(v_specular + vec3(0.0, 0.0, 1.0))).rgb;
    color = mix(color, reflected, u_reflectivity);
  }
  if (u_mode == 1) {
    color = posterize(color, 4.0);
  } else if (u_mode == 2) {
    color = saturation(color, 0.25);
  } else {
    color = toneMap(color);
  }
  float fog = v_fog;
  do {
    fog *= fog;
  } while (fog > 0.99);
  gl_FragColor = vec4(mix(u_fogColor.rgb, color, fog), albedo.a);
}
)glsl";

// The text starts right after the opening parenthesis because #version must come first in ES 3.00.
// The remainder by 32 matches the size of models and tints: instance 35 uses entry 3. The low two
// bits of the flags choose the deformation: 6.0 converts to 6, and 6 & 3 is 2, so the position is
// scaled by 1.01, while 0 and 3 leave it as it is. row_major changes only how the block is stored,
// so model[0] is still a column. v_instance is flat because integers cannot be interpolated. Joint
// indices must stay below 24.
inline constexpr char kInstancedVert300[] = R"glsl(#version 300 es
// Instanced vertex shader with uniform blocks and integer attributes.
layout(location = 0) in vec4 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_tangent;
layout(location = 3) in vec2 a_uv;
layout(location = 4) in uvec4 a_joints;
layout(location = 5) in vec4 a_weights;

layout(std140) uniform Camera {
  mat4 view;
  mat4 projection;
  vec4 eyePosition;
  vec4 timeAndFlags;
} u_camera;

layout(std140, row_major) uniform Instances {
  mat4 models[32];
  vec4 tints[32];
};

uniform mat4 u_joints[24];

out vec3 v_worldPosition;
out vec3 v_normal;
out vec3 v_tangent;
out vec3 v_bitangent;
out vec2 v_uv;
out vec4 v_tint;
flat out int v_instance;

mat4 skinMatrix(uvec4 joints, vec4 weights) {
  mat4 m = mat4(0.0);
  for (int i = 0; i < 4; ++i) {
    m += u_joints[joints[i]] * weights[i];
  }
  return m;
}

vec3 wave(vec3 position, float time) {
  float phase = dot(position.xz, vec2(0.7, 0.3)) + time;
  return position + vec3(0.0, sin(phase) * 0.05, 0.0);
}

void main() {
  int instance = gl_InstanceID % 32;
  mat4 model = models[instance];
  mat4 skin = skinMatrix(a_joints, a_weights);
  vec4 local = skin * a_position;
  uint flags = uint(u_camera.timeAndFlags.y);
  switch (int(flags & 3u)) {
    case 1:
      local.xyz = wave(local.xyz, u_camera.timeAndFlags.x);
      break;
    case 2:
      local.xyz *= 1.01;
      break;
    default:
      break;
  }
  vec4 world = model * local;
  mat3 normalMatrix = mat3(model[0].xyz, model[1].xyz, model[2].xyz);
  v_worldPosition = world.xyz;
  v_normal = normalize(normalMatrix * a_normal);
  v_tangent = normalize(normalMatrix * a_tangent.xyz);
  v_bitangent = cross(v_normal, v_tangent) * a_tangent.w;
  v_uv = a_uv;
  v_tint = tints[instance];
  v_instance = instance;
  gl_Position = u_camera.projection * u_camera.view * world;
}
)glsl";

// Its seven inputs must match the outputs of kInstancedVert300. Roughness is held at 0.04 or more:
// at zero, a2 would be 0 and distributionGGX would compute 0 / 0 where nDotH is 1. The 0.001 in
// the specular divisor does the same job when nDotL is 0. shadow averages nine taps, so six fully
// lit ones give about 0.67. shade writes visibility before its loop, so debug view 2 has a value
// even with no lights. With two outputs, each needs a location. The alpha of o_normal carries the
// instance: 8 is stored as 0.25.
inline constexpr char kPbrFrag300[] = R"glsl(#version 300 es
// Physically based shading with image lights, a shadow map and two outputs.
precision highp float;
precision mediump int;

layout(std140) uniform Material {
  vec4 baseColorFactor;
  vec4 emissiveFactor;
  float metallicFactor;
  float roughnessFactor;
  float occlusionStrength;
  int debugView;
};

struct PointLight {
  vec3 position;
  vec3 color;
  float intensity;
};
uniform PointLight u_lights[8];
uniform int u_lightCount;
uniform vec3 u_eye;

uniform sampler2D u_baseColor;
uniform sampler2D u_metallicRoughness;
uniform sampler2D u_normalMap;
uniform sampler2DShadow u_shadowMap;
uniform samplerCube u_irradiance;
uniform mat4 u_shadowMatrix;

in vec3 v_worldPosition;
in vec3 v_normal;
in vec3 v_tangent;
in vec3 v_bitangent;
in vec2 v_uv;
in vec4 v_tint;
flat in int v_instance;

layout(location = 0) out vec4 o_color;
layout(location = 1) out vec4 o_normal;

const float kPi = 3.14159265;

float distributionGGX(float nDotH, float roughness) {
  float a = roughness * roughness;
  float a2 = a * a;
  float d = nDotH * nDotH * (a2 - 1.0) + 1.0;
  return a2 / (kPi * d * d);
}

float geometrySchlick(float nDotV, float roughness) {
  float k = (roughness + 1.0) * (roughness + 1.0) / 8.0;
  return nDotV / (nDotV * (1.0 - k) + k);
}

vec3 fresnelSchlick(float cosTheta, vec3 f0) {
  return f0 + (1.0 - f0) * pow(1.0 - cosTheta, 5.0);
}

vec3 surfaceNormal() {
  vec3 n = texture(u_normalMap, v_uv).xyz * 2.0 - 1.0;
  mat3 tbn = mat3(normalize(v_tangent), normalize(v_bitangent), normalize(v_normal));
  return normalize(tbn * n);
}

float shadow(vec3 position) {
  vec4 p = u_shadowMatrix * vec4(position, 1.0);
  float sum = 0.0;
  for (int x = -1; x <= 1; ++x) {
    for (int y = -1; y <= 1; ++y) {
      vec3 coord = p.xyz / p.w + vec3(float(x), float(y), 0.0) * 0.001;
      sum += texture(u_shadowMap, coord);
    }
  }
  return sum / 9.0;
}

vec3 shade(vec3 n, vec3 v, vec3 albedo, float metallic, float roughness, out float visibility) {
  vec3 f0 = mix(vec3(0.04), albedo, metallic);
  vec3 total = vec3(0.0);
  visibility = shadow(v_worldPosition);
  for (int i = 0; i < 8; ++i) {
    if (i >= u_lightCount) break;
    vec3 toLight = u_lights[i].position - v_worldPosition;
    float distance = length(toLight);
    vec3 l = toLight / distance;
    vec3 h = normalize(v + l);
    float nDotL = max(dot(n, l), 0.0);
    float nDotV = max(dot(n, v), 0.001);
    float nDotH = max(dot(n, h), 0.0);
    vec3 f = fresnelSchlick(max(dot(h, v), 0.0), f0);
    float d = distributionGGX(nDotH, roughness);
    float g = geometrySchlick(nDotV, roughness) * geometrySchlick(nDotL, roughness);
    vec3 specular = d * g * f / (4.0 * nDotV * nDotL + 0.001);
    vec3 diffuse = (vec3(1.0) - f) * (1.0 - metallic) * albedo / kPi;
    vec3 radiance = u_lights[i].color * u_lights[i].intensity / (distance * distance);
    total += (diffuse + specular) * radiance * nDotL;
  }
  return total * visibility;
}

void main() {
  vec4 base = texture(u_baseColor, v_uv) * baseColorFactor * v_tint;
  vec2 mr = texture(u_metallicRoughness, v_uv).bg;
  float metallic = mr.x * metallicFactor;
  float roughness = clamp(mr.y * roughnessFactor, 0.04, 1.0);
  vec3 n = surfaceNormal();
  vec3 v = normalize(u_eye - v_worldPosition);
  float visibility;
  vec3 color = shade(n, v, base.rgb, metallic, roughness, visibility);
  color += texture(u_irradiance, n).rgb * base.rgb * occlusionStrength;
  color += emissiveFactor.rgb;
  switch (debugView) {
    case 1:
      color = n * 0.5 + 0.5;
      break;
    case 2:
      color = vec3(visibility);
      break;
    case 3:
      color = vec3(metallic, roughness, 0.0);
      break;
    default:
      break;
  }
  o_color = vec4(color, base.a);
  o_normal = vec4(n * 0.5 + 0.5, float(v_instance) / 32.0);
}
)glsl";

}  // namespace benchshaders
