// How the window speaks to the user: message boxes with one button, no icon and the
// application's title. Everything goes through one replaceable sink, so tests can observe the
// boxes without a modal loop blocking them.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace kestrune {

enum class TMessageKind {
    Information,  // the window's own messages: one OK button
    Error,        // an exception that escaped a handler: one OK button
    StyleError,   // the visual style could not be applied: one Close button
};

using TMessageSink = std::function<void(TMessageKind kind, const QString& text)>;

// Replaces the sink; an empty one restores the real message boxes.
void SetMessageSink(TMessageSink sink);
void ShowMessage(TMessageKind kind, const QString& text);

// The application's title: the program file's name without folder, cut at its first dot, the
// letters after the first in lower case (and the first in upper case: "kestrune" → "Kestrune").
QString ApplicationTitle();

}  // namespace kestrune
