#include "core/log/SessionLog.h"

#include <gtest/gtest.h>
#include <thread>

TEST(SessionLog, EachConnectionKeepsItsNewestRecordsAndTheOrderOfArrivalHolds)
{
    SessionLog log(3);
    log.Append(0, LogKind::Event, "started");
    for (int i = 0; i < 10; ++i)
        log.Append(11, LogKind::Command, "NOOP " + std::to_string(i));
    log.Append(12, LogKind::Reply, "226 done");
    log.Append(11, LogKind::Error, "550 gone");

    std::vector<std::string> texts;
    for (const LogRecord& record : log.Records())
        texts.push_back(record.text);
    // The chatty connection forgot its oldest lines; the others kept theirs.
    EXPECT_EQ(texts, (std::vector<std::string>{"started", "NOOP 8", "NOOP 9", "226 done", "550 gone"}));
    log.Clear();
    EXPECT_TRUE(log.Records().empty());
}

TEST(SessionLog, ConnectionsOnThreadsOfTheirOwnWriteAtOnce)
{
    SessionLog log(500);
    std::vector<std::thread> writers;
    for (std::uint32_t connection = 1; connection <= 4; ++connection)
        writers.emplace_back([&log, connection] {
            for (int i = 0; i < 2000; ++i)
                log.Append(connection, LogKind::Reply, std::to_string(i));
        });
    for (std::thread& writer : writers)
        writer.join();
    const std::vector<LogRecord> records = log.Records();
    ASSERT_EQ(records.size(), 4u * 500);
    std::map<std::uint32_t, int> last;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i > 0) {
            EXPECT_LT(records[i - 1].sequence, records[i].sequence);
        }
        const int n = std::stoi(records[i].text);
        EXPECT_GE(n, 1500) << "only each connection's newest 500 are kept";
        if (last.count(records[i].connection) != 0) {
            EXPECT_EQ(n, last[records[i].connection] + 1) << "in the order written";
        }
        last[records[i].connection] = n;
    }
}
