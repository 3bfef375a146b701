// The extensions the front end knows, by index, and the process-wide switches
// that say which of them the driver supports.
#pragma once

#include <cstdint>

// Number of extensions the front end knows (index 0 to 8).
constexpr int kExtensionCount = 9;

// Extension names by index; the mask bit of extension i is 1 << i. The parse
// context, the preprocessor's #extension handling and the built-in declarations
// share these indices and bits.
inline constexpr const char* kExtensionNames[kExtensionCount] = {
    "GL_OES_standard_derivatives",
    "GL_OES_texture_3D",
    "GL_TVX_fog_blend",
    "GL_TVX_line_coord",
    "GL_OES_EGL_image_external",
    "TVX_EGL_image_external_layout_specifier",
    "GL_MEBA_frag_depth_vec4",
    "GL_EXT_frag_depth",
    "GL_MEBA_YUV_target",
};

constexpr uint32_t ExtensionMask(int index) { return 1u << index; }

// One switch byte per extension index, non-zero when the extension is supported;
// written when the driver hands over its resource limits and extension switches.
extern "C" __attribute__((visibility("default"))) uint8_t g_glslExtensionSupport[kExtensionCount];
