#include "app/Application.h"

#include <QLibraryInfo>
#include <QLocale>

#include "app/Messages.h"
#include "app/VisibleText.h"
#include "platform/Exceptions.h"

// The resources live in a static library, so they must be pulled in by name.
static void InitResources() { Q_INIT_RESOURCE(kestrune); }

namespace kestrune {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    InitResources();
    setApplicationName(QStringLiteral("kestrune"));
    setApplicationVersion(QStringLiteral(KESTRUNE_VERSION));
    SetLanguage(MessageLanguageOfProcess());
}

// The dialogs Qt draws (dates and sizes included) follow the window's language. Without Qt's
// translations installed they stay in English; nothing else depends on them.
void TApplication::SetLanguage(TLanguage language) {
    removeTranslator(&qtTranslator_);
    removeTranslator(&englishTranslator_);
    language_ = language;
    if (language == TLanguage::English) {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        installTranslator(&englishTranslator_);
        return;
    }
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    QLocale::setDefault(japanese);
    if (qtTranslator_.isEmpty())
        static_cast<void>(qtTranslator_.load(japanese, QStringLiteral("qtbase"), QStringLiteral("_"),
                                             QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    if (!qtTranslator_.isEmpty()) installTranslator(&qtTranslator_);
}

void TApplication::UseFontDpiWithoutScaling() { qputenv("QT_ENABLE_HIGHDPI_SCALING", "0"); }

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException();
    }
    return true;
}

void TApplication::ShowCurrentException() {
    try {
        throw;
    } catch (const Exception& e) {
        // The engine's messages may hold names and paths from the archive.
        ShowMessage(TMessageKind::Error, VisibleText(MessageText(e.MessageId())));
    } catch (const std::exception& e) {
        ShowMessage(TMessageKind::Error, VisibleText(QString::fromUtf8(e.what())));
    } catch (...) {
        ShowMessage(TMessageKind::Error, QStringLiteral("unknown error"));
    }
}

}  // namespace kestrune
