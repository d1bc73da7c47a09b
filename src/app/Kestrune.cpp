// Kestrune: the desktop window. Answers --help and --version without a display; otherwise starts
// the application, applies the Carbon style before the window exists, shows the window and runs
// until it closes.
#include <QIcon>
#include <cstdio>

#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/StyleManager.h"
#include "app/Unit1.h"
#include "platform/DosTime.h"

int main(int argc, char** argv) {
    if (const auto answer = kestrune::CommandLineAnswer(argc, argv)) {
        std::fputs(answer->c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    kestrune::ReadTimeZoneOnce();
    kestrune::TApplication::UseFontDpiWithoutScaling();
    kestrune::TApplication application(argc, argv);
    QIcon icon;
    for (int size : {16, 32, 48, 256}) icon.addFile(QStringLiteral(":/icons/kestrune-%1.png").arg(size), QSize(size, size));
    application.setWindowIcon(icon);
    kestrune::TStyleManager::TrySetStyle(QStringLiteral("Carbon"), true);

    kestrune::TForm1 Form1;
    Form1.SetCommandLine(application.arguments().mid(1));
    Form1.show();
    application.exec();
    return 0;
}
