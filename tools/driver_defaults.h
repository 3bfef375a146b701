// The settings records a GL ES driver hands the entry table, with the values
// of a default device for each profile selector: the command-line tool, the
// driver harness tests, the whole-compile tests and the benchmark all drive
// the library with these. Selectors 0-2 (and any value other than 1-4) are
// Zentho devices, 3 and 4 the later generation. Header only.
#pragma once

#include <cstdint>

#include "include/driver_settings.h"

namespace vornix_defaults {

inline constexpr uint32_t kProfileSelector = 0;

// The later generation's selectors; every other value picks a Zentho profile.
constexpr bool IsLaterGeneration(uint32_t selector) { return selector == 3 || selector == 4; }

// The vertex record holds 16 input semantics, and selector 3 numbers attribute locations below 16.
inline constexpr uint32_t kMaxVertexAttribs = 16;
// Eight varyings: the smallest count a GL ES 2.0 device may offer, which every selector carries.
inline constexpr uint32_t kMaxVaryingVectors = 8;
// The uniforms leave the top of the vertex constant file to the driver's position and point-size code.
inline constexpr uint32_t kMaxVertexUniformVectors = 128;
// The uniforms leave the top of the pixel constant file to the window-coordinate and derivative code.
inline constexpr uint32_t kMaxFragmentUniformVectors = 64;
// Components of the eight varyings.
inline constexpr uint32_t kMaxVertexOutputComponents = 32;
inline constexpr uint32_t kMaxFragmentInputComponents = 32;
// The texel-offset range every GL ES 3.00 device supports.
inline constexpr int32_t kMinTexelOffset = -8;
inline constexpr int32_t kMaxTexelOffset = 7;
// A uniform block may fill the vertex constant file: 256 vec4 registers of 16 bytes, 16,384 bytes.
inline constexpr uint32_t kUniformBlockBytes = 16384;

// Float constant registers of a vertex shader: Zentho has 256, and so has the later generation.
constexpr uint32_t VertexConstantCount(uint32_t) { return 256; }

// Float constant registers of a pixel shader: Zentho has only 224, the later generation 256.
constexpr uint32_t FragmentConstantCount(uint32_t selector) { return IsLaterGeneration(selector) ? 256 : 224; }

// The colour outputs a fragment shader may write: as many as the profile's
// gl_MaxDrawBuffers (1 for selectors 0 and 1, 4 for 2 and 3, 8 for 4).
constexpr uint32_t MaxDrawBuffers(uint32_t selector) {
  return selector == 2 || selector == 3 ? 4 : selector == 4 ? 8 : 1;
}

// Target settings of the default device for a profile selector.
inline _sh_target_settings_t TargetSettings(uint32_t selector = kProfileSelector) {
  _sh_target_settings_t t{};
  t.profileSelector = selector;
  t.maxVertexAttribs = kMaxVertexAttribs;
  t.maxVertexUniformVectors = kMaxVertexUniformVectors;
  t.vertexConstantCount = VertexConstantCount(selector);
  t.maxVaryingVectors = kMaxVaryingVectors;
  t.maxFragmentUniformVectors = kMaxFragmentUniformVectors;
  t.fragmentConstantCount = FragmentConstantCount(selector);
  t.maxDrawBuffers = MaxDrawBuffers(selector);
  t.maxVertexOutputComponents = kMaxVertexOutputComponents;
  t.maxFragmentInputComponents = kMaxFragmentInputComponents;
  t.minTexelOffset = kMinTexelOffset;
  t.maxTexelOffset = kMaxTexelOffset;
  t.frontEndTargetWord = kUniformBlockBytes;
  return t;
}

// Panel settings with every debugging switch off and no log paths.
inline _panelSettings_t PanelSettings() { return _panelSettings_t{}; }

}  // namespace vornix_defaults
