// The partial-write, swizzle and constant-report operations the encoders call.
#pragma once

#include "backend/target/assembler.h"
#include "backend/target/constant_reports.h"
