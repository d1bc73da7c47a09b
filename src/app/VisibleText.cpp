#include "app/VisibleText.h"

#include "platform/DisplayText.h"

namespace kestrune {

// The window shows what the command line shows: one list of characters escaped for display.
QString VisibleText(const QString& text) { return QString::fromStdString(DisplayText(text.toStdU16String())); }

}  // namespace kestrune
