// SPDX-License-Identifier: MIT
// The console's INI file at the size operators have found it: 5.4 MB, the
// console's 48 sections followed by another program's. A start (the window
// built and every page's values read) and one page's values saved, each
// also with a file of the 48 sections alone, so that what the file's size
// costs shows apart from the window's own cost. Run by hand, never by the
// tests:
//
//   ninja -C build bench/console_ini_bench
//   build/bench/console_ini_bench
#include "consoletestsupport.h"

#include "framework/basecommand.h"
#include "framework/commandcontainer.h"
#include "window/tmainform.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>

using namespace consoletest;

namespace {

constexpr qsizetype kLargeFile = 5'400'000;

// What every page saves with its design values, as after a first run of
// each page.
QByteArray consoleSections() {
    ProgramFolder folder;
    MessageCatcher quiet;
    TMainForm form;
    for (int i = 0; i < form.commandContainer()->count(); ++i) form.commandContainer()->commandAt(i)->saveParams();
    QFile file(folder.iniPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The console's sections, then sections of twenty keys each until the file
// is `size` bytes long.
QByteArray iniFile(qsizetype size) {
    QByteArray text = consoleSections();
    for (int section = 0; text.size() < size; ++section) {
        text += "[Journal_" + QByteArray::number(section) + "]\n";
        for (int key = 0; key < 20; ++key)
            text += "entry" + QByteArray::number(key) + "=2024-06-11 09:26:53 receipt " +
                    QByteArray::number(section * 20 + key) + " closed, total 171.00\n";
    }
    return text;
}

void writeIni(const ProgramFolder &folder, const QByteArray &text) {
    QFile file(folder.iniPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(folder.iniPath()));
}

QByteArray fileOfSize(qsizetype size) { return size ? iniFile(size) : consoleSections(); }

void BM_Start(benchmark::State &state) {
    // Made before the folder: it stands a program folder of its own in.
    const QByteArray text = fileOfSize(state.range(0));
    ProgramFolder folder;
    MessageCatcher quiet;
    writeIni(folder, text);
    for (auto _ : state) {
        TMainForm form;
        benchmark::DoNotOptimize(form.commandContainer()->count());
    }
    state.counters["file_bytes"] = double(QFileInfo(folder.iniPath()).size());
}
BENCHMARK(BM_Start)->Arg(0)->Arg(kLargeFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The receipt line's page: the one a working day saves most often, and
// among those with the most values.
void BM_SavePage(benchmark::State &state) {
    // Made before the folder: it stands a program folder of its own in.
    const QByteArray text = fileOfSize(state.range(0));
    ProgramFolder folder;
    MessageCatcher quiet;
    writeIni(folder, text);
    TMainForm form;
    BaseCommand *command = form.commandContainer()->findCommand("ZELM_inputChequeBody");
    if (!command) qFatal("no ZELM_inputChequeBody");
    for (auto _ : state) command->saveParams();
    state.counters["file_bytes"] = double(QFileInfo(folder.iniPath()).size());
}
BENCHMARK(BM_SavePage)->Arg(0)->Arg(kLargeFile)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
