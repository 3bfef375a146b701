/*
 * Runs a parser under a setjmp point and cleans up after it however it ends. RunParseEntry arms
 * the jump, and a ScannerFatal call further down the stack lands back in it. The allocator pair
 * shares one file-level pointer with the entry, so parses must not overlap.
 */
#include "frontend/grammar/parse_entry.h"

#include <csetjmp>
#include <cstdlib>

#include "frontend/parse_context.h"
#include "frontend/preprocessor/cpp_struct.h"
#include "platform/pvx.h"

namespace {

// The newest stack block of the running parser, null while it uses its frame.
void* liveStackBlock = nullptr;

}  // namespace

void ScannerFatal(TScannerJump& jump, const char* reason) {
  if (!jump.armed) {
    os_alog(1, "Vornix-SC", nullptr, __LINE__, "ScannerFatal", "scanner failure outside a parse: %s", reason);
    std::abort();
  }
  jump.reason = reason;
  std::longjmp(jump.buffer, 1);
}

void* ParserStackAllocate(size_t bytes) {
  void* block = std::malloc(bytes);
  // A failed allocation keeps the older block on record, since the parser may still hold it.
  if (block != nullptr) liveStackBlock = block;
  return block;
}

void ParserStackFree(void* block) {
  // Freeing an outgrown block after its successor was allocated leaves the record on the
  // successor.
  if (block == liveStackBlock) liveStackBlock = nullptr;
  std::free(block);
}

void ReportSyntaxError(TParseContext& context, const char* message, const char* matchText, int lineWord) {
  const char* token;
  if (!context.endOfInput) {
    token = matchText != nullptr ? matchText : "";
  } else if (context.preprocessor != nullptr && context.preprocessor->tokenDelivered != 0) {
    token = "premature EOF";
  } else {
    return;
  }
  context.error(lineWord, "Syntax error: ", token, "%s", message);
  context.recover();
}

bool RunParseEntry(const TScannerHooks& hooks, TParseContext& context) {
  if (setjmp(hooks.jump->buffer) == 0) {
    hooks.jump->armed = true;
    hooks.parse(context);
  } else {
    // The jump skipped the parser's own release of its stack.
    if (liveStackBlock != nullptr) ParserStackFree(liveStackBlock);
    context.error(*hooks.lineWord, "Scanner stopped: ", "", "%s", hooks.jump->reason);
    context.recover();
  }
  // Disarmed first, so a fatal condition raised while the buffer is released aborts instead of
  // jumping back in here.
  hooks.jump->armed = false;
  hooks.releaseBuffer();
  return context.errorFlag || context.errorCount >= 1;
}
