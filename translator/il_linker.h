// The IL linker: the object behind a linker handle. It links a vertex and a
// fragment stage's translated IL and answers the driver layer's queries about
// the result.
#pragma once

#include "frontend/info_sink.h"
#include "frontend/shader_handles.h"

class TKyvLinker : public TLinker {
 public:
  TKyvLinker() : TLinker(linkerInfoSink) {}

  bool link(TVector<TCompiler*>& compilers, ShLinkerOptions& options) override;
  const void* getObjectCode(EShLanguage stage) override;
  int getObjectCodeSize(EShLanguage stage) override;
  int GetUniformOffset(const char* name, EShLanguage stage) override;
  int GetUniformType(const char* name, EShLanguage stage) override;
  int GetAttributeOffset(const char* name, EShLanguage stage) override;
  int GetAttributeType(const char* name, EShLanguage stage) override;
  int GetVaryingOffset(const char* name, EShLanguage stage) override;
  int GetVaryingType(const char* name, EShLanguage stage) override;
  void GetUniformBufferList(int& count, ShUniformBufferInfo** list) override;
  int GetUniformStoreSize(EShLanguage stage) override;
  void GetUniformList(int& count, ShUniformInfo** list) override;
  void GetAttributeList(int& count, ShAttributeInfo** list) override;
  void GetVaryingList(int& count, ShVaryingInfo** list) override;
  void GetVaryingSizeInElements(int& count) override;
  void GetSamplerList(int& count, ShSamplerInfo** list) override;
  void GetVsOutputList(int& count, ShOutputInfo** list) override;
  void GetFsOutputList(int& count, ShOutputInfo** list) override;
  virtual bool isHalti() const { return false; }

  // Set by the link of an ES 3.00 program whose vertex stage reads gl_VertexID.
  bool usesVertexID = false;
  // The discard test that ends the fragment stage reads only the x component
  // of the kill register.
  bool scalarKill = false;
  // The vertex stage writes gl_Position (cleared by the link when it does not).
  bool writesPosition = true;

 private:
  TInfoSink linkerInfoSink;
};

// The ES 3.00 linker.
class TKyvLinkerHalti : public TKyvLinker {
 public:
  bool link(TVector<TCompiler*>& compilers, ShLinkerOptions& options) override;
  bool isHalti() const override { return true; }
};
