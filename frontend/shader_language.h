// The stage a shader is compiled for.
#pragma once

enum EShLanguage : int {
  EShLangVertex = 0,
  EShLangFragment = 1,
  EShLangPack = 2,
  EShLangUnpack = 3,
};
