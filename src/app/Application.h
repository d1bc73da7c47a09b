// The application object. An exception that escapes an event handler is shown in an error box
// with its message, and the program goes on, as the user expects of a desktop program.
#pragma once

#include <QApplication>

namespace kestrune {

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace kestrune
