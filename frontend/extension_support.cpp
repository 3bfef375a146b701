/*
 * Holds the process-wide extension switches, zero (unsupported) until something sets them.
 */
#include "frontend/extension_support.h"

uint8_t g_glslExtensionSupport[kExtensionCount] = {};
