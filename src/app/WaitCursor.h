// The wait cursor over every window of the program for as long as this object lives. The window
// extracts on its own thread and takes no input meanwhile; the cursor says so.
#pragma once

#include <QApplication>

namespace kestrune {

class TWaitCursor {
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// The normal cursor again for as long as this object lives, over a dialog that asks the user
// something while the wait cursor is up.
class TNormalCursor {
public:
    TNormalCursor() { QApplication::setOverrideCursor(Qt::ArrowCursor); }
    ~TNormalCursor() { QApplication::restoreOverrideCursor(); }
    TNormalCursor(const TNormalCursor&) = delete;
    TNormalCursor& operator=(const TNormalCursor&) = delete;
};

}  // namespace kestrune
