// Cost of building the text of the notice pop-up on the user-interface
// thread, on the worst path a notice can name: 4096 characters of folders
// with names of 80 to 132 letters, once alone and in three notices shown
// together, at two work areas. Each path is shortened only where even the
// largest pop-up cannot hold the text, so the search for the longest form
// that fits is what is measured.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QRect>
#include <vector>

#include "app/message_widget.h"
#include "bench_app.h"
#include "foundation/config_globals.h"
#include "foundation/lang_text.h"
#include "foundation/user_notice.h"
#include "support/temp_folders.h"

namespace {

// A path of exactly 4096 characters: folders of 80..132 letters, then the
// file's name.
QString WorstPath(const QString &file)
{
    QString path;
    for (int i = 0; path.size() < 4096 - 132 - file.size() - 2; ++i)
        path += '/' + QString(80 + (i * 37) % 53, QChar('a' + i % 26));
    path += '/' + QString(4096 - path.size() - file.size() - 2, QLatin1Char('z'));
    return path + '/' + file;
}

void BM_NoticeTextOnTheWorstPath(benchmark::State &state)
{
    if (!tavimo::bench::EnsureApplication()) {
        state.SkipWithError("no application object for the widgets");
        return;
    }
    tavimo::test::TempFolders folders(true);
    folders.useConfigFolder();
    const QString lang = QString::fromLocal8Bit(g_szConfigPath) + QStringLiteral("/lang.dat");
    if (!QFile::copy(QStringLiteral(TAVIMO_BUILD_DIR "/Config/lang.dat"), lang)) {
        state.SkipWithError("the shipped lang.dat is missing");
        return;
    }
    g_strLangCode = QStringLiteral("ENG");
    std::vector<UserNotice> notices{
        {kStrFileNotUsable, {WorstPath(QStringLiteral("commpcb.dat"))}},
        {kStrFileTooLarge,
         {WorstPath(QStringLiteral("serverconfig.dat")), QStringLiteral("16777217"), QStringLiteral("16777216")}},
        {kStrFileUnreadable, {WorstPath(QStringLiteral("about.dat")), QStringLiteral("Permission denied")}}};
    notices.resize(state.range(0));
    const QRect area(0, 0, int(state.range(1)), int(state.range(2)));
    if (notices.front().args.front().size() != 4096 || UserNoticeText(notices.front()).size() < 4096) {
        state.SkipWithError("the notice does not name the whole path");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(MessageNoticesText(notices, area));
}
BENCHMARK(BM_NoticeTextOnTheWorstPath)
    ->ArgNames({"notices", "width", "height"})
    ->Args({1, 1920, 1040})
    ->Args({3, 1920, 1040})
    ->Args({1, 800, 570})
    ->Args({3, 800, 570})
    ->Unit(benchmark::kMillisecond);

} // namespace
