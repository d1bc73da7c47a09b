// The window tests run inside the real application object, under the offscreen platform, with a
// home folder of their own so that the desktop folder is known.
#include <gtest/gtest.h>

#include <QStandardPaths>
#include <cstdlib>
#include <filesystem>

#include "app/Application.h"

int main(int argc, char** argv) {
    const std::filesystem::path home = std::filesystem::temp_directory_path() / ("kestrune-home-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home / "config");
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    kestrune::TApplication::UseFontDpiWithoutScaling();  // as the program does
    kestrune::TApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::filesystem::remove_all(home);
    return result;
}
