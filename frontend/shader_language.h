// The stage a shader is compiled for: EShLanguage, defined with the front-end
// interface.
#pragma once

#include "sh_interface.h"
