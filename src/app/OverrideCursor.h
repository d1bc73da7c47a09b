// A cursor over every window of the program for as long as this object lives: the wait cursor
// while the window extracts on its own thread and takes no input, and the normal one again over
// a dialog that asks the user something meanwhile.
#pragma once

#include <QApplication>

namespace kestrune {

class TOverrideCursor {
public:
    explicit TOverrideCursor(Qt::CursorShape shape) { QApplication::setOverrideCursor(shape); }
    ~TOverrideCursor() { QApplication::restoreOverrideCursor(); }
    TOverrideCursor(const TOverrideCursor&) = delete;
    TOverrideCursor& operator=(const TOverrideCursor&) = delete;
};

}  // namespace kestrune
