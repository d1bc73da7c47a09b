// Text from an archive or the file system, made safe to show in a message: characters that
// would act instead of showing are written as escapes. A name can then neither reorder the text
// around it (bidirectional overrides and isolates, the Arabic letter mark), hide characters
// (zero-width spaces and joiners, the byte-order mark) nor break or garble a line (C0, DEL, C1).
#pragma once

#include <QString>

namespace kestrune {

// Each such character as "\xHH" (below U+0080) or "\uHHHH"; everything else unchanged. Text
// already escaped stays as it is.
QString VisibleText(const QString& text);

}  // namespace kestrune
