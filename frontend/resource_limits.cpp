// The resource limits, the extension switches and the extension preamble.
#include <string>

#include "frontend/builtins.h"
#include "frontend/extension_support.h"

// Keeps the process-wide shader limits, extension switches and the preamble text derived from
// those switches. Initialize replaces the limits, then the switches, and last builds one "#define"
// line for each extension that is on, so the text matches the switches just stored.
// GetExtensionDefs hands that text to the compile step, and CleanupExtensionDefs empties it until
// Initialize runs again.
int32_t g_resourceLimits[kResourceLimitCount] = {8, 128, 8, 0, 8, 8, 16, 1, 16, 15, -8, 7};

namespace {

// The preamble, on the general heap; emptied by CleanupExtensionDefs.
std::string g_extensionDefs;

// The extension index each switch of ShExtensionSupport sets, in the record's
// order.
constexpr int kSwitchIndex[] = {0, 1, 2, 3, 7, 4, 5};
// Ties the table to the record's size: a switch added to only one of them stops the build.
static_assert(sizeof(kSwitchIndex) / sizeof(kSwitchIndex[0]) * sizeof(int32_t) ==
              sizeof(ShExtensionSupport));

}  // namespace

int Initialize(const ShImplementationConstants* limits, const ShExtensionSupport* support) {
  if (limits != nullptr) {
    const int32_t given[kResourceLimitCount] = {
        limits->gl_MaxVertexAttribs,        limits->gl_MaxVertexUniformVectors,
        limits->gl_MaxVaryingVectors,       limits->gl_MaxVertexTextureImageUnits,
        limits->gl_MaxCombinedTextureImageUnits, limits->gl_MaxTextureImageUnits,
        limits->gl_MaxFragmentUniformVectors, limits->gl_MaxDrawBuffers,
        limits->gl_MaxVertexOutputVectors,  limits->gl_MaxFragmentInputVectors,
        limits->gl_MinProgramTexelOffset,   limits->gl_MaxProgramTexelOffset,
    };
    for (int i = 0; i < kResourceLimitCount; ++i) {
      // A limit never drops below its floor: with a floor of 8, a given 4 becomes 8 and a given 16
      // stays 16.
      g_resourceLimits[i] = given[i] > kResourceLimitFloors[i] ? given[i] : kResourceLimitFloors[i];
    }
  } else {
    for (int i = 0; i < kResourceLimitCount; ++i) g_resourceLimits[i] = kResourceLimitFloors[i];
  }

  if (support != nullptr) {
    const int32_t switches[] = {
        support->GL_OES_standard_derivatives, support->GL_OES_texture_3D,
        support->GL_TVX_fog_blend,            support->GL_TVX_line_coord,
        support->GL_EXT_frag_depth,           support->GL_OES_EGL_image_external,
        support->TVX_EGL_image_external_layout_specifier,
    };
    for (size_t i = 0; i < sizeof(switches) / sizeof(switches[0]); ++i) {
      // The fifth switch, GL_EXT_frag_depth, lands in entry 7. Entry 6 is not in the table, so
      // this loop leaves it as it was.
      g_glslExtensionSupport[kSwitchIndex[i]] = switches[i] != 0 ? 1 : 0;
    }
  } else {
    for (int i = 0; i < kExtensionCount; ++i) g_glslExtensionSupport[i] = 0;
  }

  g_extensionDefs.clear();
  for (int i = 0; i < kExtensionCount; ++i) {
    if (g_glslExtensionSupport[i] == 0) continue;
    g_extensionDefs += "#define ";
    g_extensionDefs += kExtensionNames[i];
    g_extensionDefs += " 1\n";
  }
  g_extensionDefs += "\n";
  return 1;
}

// The pointer holds only until the next Initialize or CleanupExtensionDefs.
const char* GetExtensionDefs() { return g_extensionDefs.c_str(); }

// Swapping with a temporary hands the buffer over to be freed, whereas clear() usually keeps the
// capacity.
void CleanupExtensionDefs() { std::string().swap(g_extensionDefs); }
