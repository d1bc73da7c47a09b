// The application object. An exception that escapes an event handler is shown in an error box
// with its message, and the program goes on, as the user expects of a desktop program.
#pragma once

#include <QApplication>
#include <QTranslator>

#include "app/EnglishTranslator.h"
#include "translation/Language.h"

namespace kestrune {

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    // Call before the application exists. Positions are pixels at any screen density: no device
    // pixel ratio comes between, and the user's font DPI (Xft.dpi, QT_FONT_DPI) sizes the texts,
    // for which the window makes room.
    static void UseFontDpiWithoutScaling();
    bool notify(QObject* receiver, QEvent* event) override;

    // The language of the window's texts and of Qt's own dialogs, chosen at start from the
    // environment. Windows made afterwards speak it. The window's texts are Japanese, so
    // Untranslated (C/POSIX) shows them as Japanese does.
    void SetLanguage(TLanguage language);
    TLanguage Language() const { return language_; }

    // Shows the exception being handled in an error box; call it from a catch block.
    static void ShowCurrentException();
    // Runs handler and shows any exception it throws. Window handlers run through this, so an
    // exception never unwinds through Qt's event delivery, which is not built for it; notify()
    // is the last resort for anything else.
    template <typename F>
    static void Guard(F&& handler) {
        try {
            handler();
        } catch (...) {
            ShowCurrentException();
        }
    }

private:
    // Qt's own texts (the buttons and labels of the standard dialogs) in Japanese when the
    // window's are.
    QTranslator qtTranslator_;
    TEnglishTranslator englishTranslator_;
    TLanguage language_ = TLanguage::Japanese;
};

}  // namespace kestrune
