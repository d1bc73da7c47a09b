// The window's extraction against the command line's on one archive: both through the same
// extraction with the same number of workers, in alternating rounds (the order swapping every
// round), each into an emptied folder. Prints each round and the median of the paired ratios.
// Usage: bench_window_extract ARCHIVE WORKDIR ROUNDS CLI (run with QT_QPA_PLATFORM=offscreen).
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "app/Application.h"
#include "app/Messages.h"
#include "app/Unit1.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double TimeWindow(kestrune::TForm1& form, const QString& dest) {
    form.edDstDir->setText(dest);
    const auto start = Clock::now();
    form.btnDecompress->click();
    form.WaitForExtraction();
    return Seconds(start);
}

double TimeCli(const QString& cli, const QString& archive, const QString& dest) {
    const auto start = Clock::now();
    const QString jobs = QString::number(std::max(1u, std::thread::hardware_concurrency()));
    // Names decoded as the window's automatic mode decodes them by default: one name at a time.
    QProcess::execute(cli, {"extract", archive, "-d", dest, "--quiet", "--jobs", jobs, "--detect", "name"});
    return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
    kestrune::TApplication::UseFontDpiWithoutScaling();
    kestrune::TApplication application(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s ARCHIVE WORKDIR ROUNDS CLI\n", argv[0]);
        return 2;
    }
    const QString archive = argv[1];
    const std::filesystem::path work = argv[2];
    const int rounds = std::atoi(argv[3]);
    int messages = 0;
    kestrune::SetMessageSink([&](kestrune::TMessageKind, const QString&) { ++messages; });
    kestrune::TForm1 form;
    form.SetCommandLine({archive});
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return 1;
    std::vector<double> ratios;
    for (int round = 0; round <= rounds; ++round) {  // round 0 warms the caches up, uncounted
        std::filesystem::remove_all(work);
        std::filesystem::create_directories(work);
        ::sync();
        double window = 0, cli = 0;
        const QString windowDest = QString::fromStdString((work / "window").string());
        const QString cliDest = QString::fromStdString((work / "cli").string());
        if (round % 2) {
            window = TimeWindow(form, windowDest);
            ::sync();
            cli = TimeCli(argv[4], archive, cliDest);
        } else {
            cli = TimeCli(argv[4], archive, cliDest);
            ::sync();
            window = TimeWindow(form, windowDest);
        }
        if (round == 0) continue;
        ratios.push_back(window / cli);
        std::printf("round %d: window %.3f s, cli %.3f s, ratio %.3f\n", round, window, cli, window / cli);
    }
    std::sort(ratios.begin(), ratios.end());
    if (!ratios.empty()) std::printf("median ratio window/cli: %.3f (%d messages)\n", ratios[ratios.size() / 2], messages);
    return 0;
}
