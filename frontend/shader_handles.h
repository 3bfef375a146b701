// The objects behind the front end's handles: the base every handle points
// at, the compiler and linker bases that the translator and the IL linker
// implement, and the uniform map. Handles are general-heap objects: they
// outlive the pool mark of a compile or link.
#pragma once

#include <cstdint>

#include "frontend/compiler_options.h"
#include "frontend/info_sink.h"
#include "frontend/pool_alloc.h"
#include "frontend/shader_language.h"

class TCompiler;
class TLinker;
class TUniformMap;
class TIntermNode;

class TShHandleBase {
 public:
  TShHandleBase() = default;
  TShHandleBase(const TShHandleBase&) = delete;
  TShHandleBase& operator=(const TShHandleBase&) = delete;
  virtual ~TShHandleBase() {}
  virtual TCompiler* getAsCompiler() { return nullptr; }
  virtual TLinker* getAsLinker() { return nullptr; }
  virtual TUniformMap* getAsUniformMap() { return nullptr; }
};

// One shader stage's compiler. The concrete class embeds the sink and hands
// the base a reference to it.
class TCompiler : public TShHandleBase {
 public:
  TCompiler(EShLanguage l, TInfoSink& sink) : infoSink(sink), language(l) {}
  TCompiler* getAsCompiler() override { return this; }
  virtual TInfoSink& getInfoSink() { return infoSink; }
  // Translates the checked tree; answers success.
  virtual bool compile(TIntermNode* root) = 0;
  // The translation produced usable object code.
  virtual bool linkable() { return valid != 0; }
  virtual void setCompilerOptions(const TCompilerOptions& o) { options = o; }

  EShLanguage getLanguage() const { return language; }
  const TCompilerOptions& getCompilerOptions() const { return options; }

 protected:
  void setValid(bool v) { valid = v ? 1 : 0; }

  TInfoSink& infoSink;
  EShLanguage language;
  uint8_t valid = 0;
  TCompilerOptions options;
};

// A program's linker; the IL linker implements every operation.
class TLinker : public TShHandleBase {
 public:
  explicit TLinker(TInfoSink& sink) : infoSink(sink) {}
  TLinker* getAsLinker() override { return this; }
  virtual bool link(TVector<TCompiler*>& compilers, ShLinkerOptions& options) = 0;
  virtual const void* getObjectCode(EShLanguage stage) = 0;
  virtual TInfoSink& getInfoSink() { return infoSink; }
  virtual int getObjectCodeSize(EShLanguage stage) = 0;
  virtual int GetUniformOffset(const char* name, EShLanguage stage) = 0;
  virtual int GetUniformType(const char* name, EShLanguage stage) = 0;
  virtual int GetAttributeOffset(const char* name, EShLanguage stage) = 0;
  virtual int GetAttributeType(const char* name, EShLanguage stage) = 0;
  virtual int GetVaryingOffset(const char* name, EShLanguage stage) = 0;
  virtual int GetVaryingType(const char* name, EShLanguage stage) = 0;
  virtual void GetUniformBufferList(int& count, ShUniformBufferInfo** list) = 0;
  virtual int GetUniformStoreSize(EShLanguage stage) = 0;
  virtual void GetUniformList(int& count, ShUniformInfo** list) = 0;
  virtual void GetAttributeList(int& count, ShAttributeInfo** list) = 0;
  virtual void GetVaryingList(int& count, ShVaryingInfo** list) = 0;
  virtual void GetVaryingSizeInElements(int& count) = 0;
  virtual void GetSamplerList(int& count, ShSamplerInfo** list) = 0;
  virtual void GetVsOutputList(int& count, ShOutputInfo** list) = 0;
  virtual void GetFsOutputList(int& count, ShOutputInfo** list) = 0;
  virtual bool GetHasLoop() { return false; }

 protected:
  TInfoSink& infoSink;
};

class TUniformMap : public TShHandleBase {
 public:
  TUniformMap* getAsUniformMap() override { return this; }
  virtual int getLocation(const char* name) = 0;
  virtual TInfoSink& getInfoSink() { return infoSink; }

 protected:
  TInfoSink infoSink;
};

// The map a linked program hands out: every name is at location 0.
class TUniformLinkedMap : public TUniformMap {
 public:
  ~TUniformLinkedMap() override {
    infoSink.info.release();
    infoSink.debug.release();
  }
  int getLocation(const char*) override { return 0; }
};
