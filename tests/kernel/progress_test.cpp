// A loop that does not know its stage keeps the current one alive: the sink hears the last stage
// and fraction again once the reporting interval has passed, nothing before the first report, and
// nothing at all outside a scope; after a "stop" the loop is told so without the sink being asked.
#include "kernel/progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

class LogSink : public ProgressSink {
public:
    bool Progress(const char* stage, double fraction) override {
        heard.push_back({stage, fraction});
        return !stop;
    }
    std::vector<std::pair<std::string, double>> heard;
    bool stop = false;
};

// Calls KeepProgressAlive often enough, after the reporting interval, for the sink to be asked.
bool KeepAliveAfterTheInterval() {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    bool answer = true;
    for (int i = 0; i < 256; ++i) answer = KeepProgressAlive() && answer;
    return answer;
}

TEST(KeepProgressAlive, RepeatsTheCurrentStageAndPassesOnAStop) {
    EXPECT_TRUE(KeepAliveAfterTheInterval());  // no scope: nobody listens

    LogSink sink;
    ProgressScope scope(&sink);
    EXPECT_TRUE(KeepAliveAfterTheInterval());
    EXPECT_TRUE(sink.heard.empty()) << "no stage was reported yet";

    ASSERT_TRUE(ReportProgress("Smoothing", 0.25));
    ASSERT_EQ(sink.heard.size(), 1u);
    EXPECT_TRUE(KeepAliveAfterTheInterval());
    ASSERT_EQ(sink.heard.size(), 2u);
    EXPECT_EQ(sink.heard.back(), (std::pair<std::string, double>{"Smoothing", 0.25}));

    sink.stop = true;
    EXPECT_FALSE(KeepAliveAfterTheInterval());
    const size_t asked = sink.heard.size();
    EXPECT_FALSE(KeepAliveAfterTheInterval());
    EXPECT_EQ(sink.heard.size(), asked) << "asked again after the stop";
    EXPECT_TRUE(ProgressCancelled());
}

}  // namespace
