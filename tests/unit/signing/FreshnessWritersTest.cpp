// Runs that check signed manifests at the same time (two windows, a window beside a scheduled
// CLI) each keep their newest times in Assinaturas.ini: no record loses another's.
#include "support/TempDir.h"
#include "transfer/Freshness.h"

#include <QDateTime>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

TEST(FreshnessWriters, RecordsAtOnceKeepEachOthersTimes)
{
    TempDir dir;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QString key = QStringLiteral("0123456789ABCDEF");
    constexpr int kWriters = 4;
    constexpr int kRecords = 12;
    const auto folder = [](int writer, int record) {
        return QStringLiteral("downloads/P%1_%2/").arg(writer).arg(record);
    };
    std::atomic<int> failed{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            for (int r = 0; r < kRecords; ++r) {
                QString why;
                if (!transfer::Freshness(dir.path()).record(key, folder(w, r), now - r, now, &why))
                    ++failed;
            }
        });
    for (std::thread& writer : writers)
        writer.join();
    EXPECT_EQ(failed.load(), 0);
    for (int w = 0; w < kWriters; ++w)
        for (int r = 0; r < kRecords; ++r)
            EXPECT_EQ(transfer::Freshness(dir.path()).newest(key, folder(w, r), now), now - r)
                << w << " " << r;
}
