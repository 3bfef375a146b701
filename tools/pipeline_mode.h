// The pipeline mode of vornixc: a vertex and a fragment shader file driven
// through the client entry table exactly as a GL ES driver drives it.
#pragma once

#include <cstdint>
#include <string>

// Compiles both files, links them and prints, in this order, sections headed
// "== NAME": both compile logs, the link log, each stage's final IL, every
// code stream's disassembly, the per-stage summary and the program binary's
// size and reload result. Answers the exit status: 0 success, 1 a compile or
// link failure (the logs are printed), 2 an unreadable file.
int RunPipeline(const std::string& vertexPath, const std::string& fragmentPath,
                uint32_t targetSelector);
