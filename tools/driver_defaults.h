// The settings records a GL ES driver hands the entry table, with the values
// of a default Zentho device: the command-line tool, the driver harness tests
// and the benchmark all drive the library with these. Header only.
#pragma once

#include <cstdint>

#include "include/driver_settings.h"

namespace vornix_defaults {

inline constexpr uint32_t kProfileSelector = 0;
inline constexpr uint32_t kMaxVertexAttribs = 16;
inline constexpr uint32_t kMaxVaryingVectors = 8;
inline constexpr uint32_t kMaxVertexUniformVectors = 128;
inline constexpr uint32_t kMaxFragmentUniformVectors = 64;
inline constexpr uint32_t kVertexConstantCount = 256;
inline constexpr uint32_t kFragmentConstantCount = 256;
inline constexpr uint32_t kMaxVertexOutputComponents = 32;
inline constexpr uint32_t kMaxFragmentInputComponents = 32;
inline constexpr uint32_t kMaxDrawBuffers = 1;
inline constexpr int32_t kMinTexelOffset = -8;
inline constexpr int32_t kMaxTexelOffset = 7;

// Target settings of the default device for a profile selector.
inline _sh_target_settings_t TargetSettings(uint32_t selector = kProfileSelector) {
  _sh_target_settings_t t{};
  t.profileSelector = selector;
  t.maxVertexAttribs = kMaxVertexAttribs;
  t.maxVertexUniformVectors = kMaxVertexUniformVectors;
  t.vertexConstantCount = kVertexConstantCount;
  t.maxVaryingVectors = kMaxVaryingVectors;
  t.maxFragmentUniformVectors = kMaxFragmentUniformVectors;
  t.fragmentConstantCount = kFragmentConstantCount;
  t.maxDrawBuffers = kMaxDrawBuffers;
  t.maxVertexOutputComponents = kMaxVertexOutputComponents;
  t.maxFragmentInputComponents = kMaxFragmentInputComponents;
  t.minTexelOffset = kMinTexelOffset;
  t.maxTexelOffset = kMaxTexelOffset;
  return t;
}

// Panel settings with every debugging switch off and no log paths.
inline _panelSettings_t PanelSettings() { return _panelSettings_t{}; }

}  // namespace vornix_defaults
