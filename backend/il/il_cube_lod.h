// Texture sampling preparation shared by the texture fetch code and value
// numbering (CFG::ExpandForCubeMap, CFG::ConvertSampleGToSampleL in cfg.h).
#pragma once

#include <cstdint>

// The number of size dimensions of a texture kind (ILPixTexUsage): 2 for 2d,
// cubemap, 2dmsaa, 2darray and cubemaparray, 3 for 3d, 1 for every other kind.
int getNumTexCoord(uint32_t kind);
