// How long the window takes to show an archive's preview: from the archive's path being typed to
// the list filled and its columns fitted. Prints each round and the median.
// Usage: bench_window_preview ARCHIVE ROUNDS (run with QT_QPA_PLATFORM=offscreen).
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/Application.h"
#include "app/Unit1.h"

int main(int argc, char** argv) {
    kestrune::TApplication::UseFontDpiWithoutScaling();
    kestrune::TApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ARCHIVE ROUNDS\n", argv[0]);
        return 2;
    }
    kestrune::TForm1 form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return 1;
    std::vector<double> seconds;
    for (int round = 0; round <= std::atoi(argv[2]); ++round) {  // round 0 warms the caches up, uncounted
        form.edSrcFile->clear();
        QCoreApplication::processEvents();
        const auto start = std::chrono::steady_clock::now();
        form.edSrcFile->setText(QString::fromLocal8Bit(argv[1]));
        QCoreApplication::processEvents();  // the repaint of the filled list
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (round == 0) continue;
        seconds.push_back(took);
        std::printf("round %d: %.3f s, %d rows\n", round, took, form.lvPreview->RowCount());
    }
    std::sort(seconds.begin(), seconds.end());
    if (!seconds.empty()) std::printf("median: %.3f s\n", seconds[seconds.size() / 2]);
    return 0;
}
