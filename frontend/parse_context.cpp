#include "frontend/parse_context.h"

#include <cstdarg>
#include <cstdio>

#include "platform/pvx.h"

void TParseContext::error(int line, const char* reason, const char* token,
                          const char* extraInfoFormat, ...) {
  char extra[400];
  va_list args;
  va_start(args, extraInfoFormat);
  std::vsnprintf(extra, sizeof extra, extraInfoFormat, args);
  va_end(args);

  char location[64];
  const int stringNumber = line >> 16;
  const int lineNumber = line & 0xffff;
  if (lineNumber != 0)
    os_snprintf(location, sizeof location, "%d:%d", stringNumber, lineNumber);
  else
    os_snprintf(location, sizeof location, "%d:? ", stringNumber);

  TInfoSinkBase& info = infoSink.info;
  info.append("ERROR: ");
  info.append(location);
  info.append(": ");
  info.append("'");
  info.append(token);
  info.append("' : ");
  info.append(reason);
  info.append(" ");
  info.append(extra);
  info.append("\n");
  errorFlag = true;
  ++errorCount;
}
