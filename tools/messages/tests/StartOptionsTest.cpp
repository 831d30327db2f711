/*
 * Checks the start-up helpers: parsing the command line, waiting for an earlier process to end,
 * and passing a number to compose through the registry. The parser tests are tables of arguments
 * with the expected result. The waiting test uses a real child process and takes it through
 * running, killed and reaped. The request tests leave a number and take it back, also when its
 * removal fails.
 */
#include "tools/messages/StartOptions.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/base/FailureInjection.h"
#include "testsupport/TestDevice.h"
#include "tools/messages/ComposeRequest.h"
#include "tools/messages/Succession.h"

namespace {

TEST(StartOptionsTest, ComposeAndRestartArgumentsAreReadAndQtsOwnAreLeftAlone) {
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::u16string> composeTo;
        std::optional<pid_t> restartAfter;
    } cases[] = {
        {{}, std::nullopt, std::nullopt},
        {{"--compose", "+3620555"}, u"+3620555", std::nullopt},
        {{"--compose=+36 30 111"}, u"+36 30 111", std::nullopt},
        {{"-platform", "offscreen", "--compose", "112"}, u"112", std::nullopt},
        {{"--restart-after=4242"}, std::nullopt, 4242},
        {{"--composer", "5"}, std::nullopt, std::nullopt},
    };
    // The cases accept the value as the next argument or after "=", and skip arguments the parser
    // does not know. "--composer 5" must not be taken for "--compose" by its beginning, so it sets
    // nothing.
    for (const Case& c : cases) {
        std::string error;
        std::optional<messages::StartOptions> options = messages::ParseStartOptions(c.arguments, &error);
        ASSERT_TRUE(options) << error;
        EXPECT_EQ(options->composeTo, c.composeTo);
        EXPECT_EQ(options->restartAfter, c.restartAfter);
    }
}

TEST(StartOptionsTest, AMissingNumberOrProcessIsAnError) {
    // An option is not accepted as the number, so "--compose --version" fails instead of composing
    // to "--version". A process id must be above zero and made of digits to its end, which rules
    // out "12x".
    const std::vector<std::string> wrong[] = {
        {"--compose"}, {"--compose="}, {"--compose", "--version"}, {"--restart-after=0"}, {"--restart-after=12x"}};
    for (const std::vector<std::string>& arguments : wrong) {
        std::string error;
        EXPECT_FALSE(messages::ParseStartOptions(arguments, &error)) << arguments[0];
        EXPECT_FALSE(error.empty());
    }
}

// The predecessor is this test's child here: ended but not reaped, it is a
// zombie, which holds no window any more and so must count as ended.
TEST(StartOptionsTest, ThePredecessorsEndIsWaitedForZombieOrNot) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child just waits to be killed. It leaves by _exit so that it can never return into the
    // test runner and run the remaining tests a second time.
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    // The child is still running, so the wait must give up after its 50 ms and report false.
    EXPECT_FALSE(messages::WaitForPredecessorEnd(child, std::chrono::milliseconds(50)));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    // Must come before the waitpid below: until then the killed child still has its process id,
    // which is the zombie case.
    EXPECT_TRUE(messages::WaitForPredecessorEnd(child, std::chrono::seconds(10)));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // After reaping, the process id is gone. With a zero timeout the wait must still look once
    // before it gives up.
    EXPECT_TRUE(messages::WaitForPredecessorEnd(child, std::chrono::milliseconds(0)));
}

class ComposeRequestTest : public quilltest::DeviceTest {};

TEST_F(ComposeRequestTest, ANumberLeftIsTakenOnce) {
    EXPECT_EQ(messages::TakeComposeRequest(), std::nullopt);
    ASSERT_TRUE(messages::LeaveComposeRequest(u"+3620555"));
    EXPECT_EQ(messages::TakeComposeRequest(), std::optional<std::u16string>(u"+3620555"));
    EXPECT_EQ(messages::TakeComposeRequest(), std::nullopt);

    // A removal that fails leaves the number for the next activation.
    ASSERT_TRUE(messages::LeaveComposeRequest(u"+3620666"));
    platform::FailCall("RegDeleteValueW");
    // While the value cannot be deleted, the number is withheld. Handing it out now and again at
    // the next activation would open the same request twice.
    EXPECT_EQ(messages::TakeComposeRequest(), std::nullopt);
    platform::ClearFailures();
    EXPECT_EQ(messages::TakeComposeRequest(), std::optional<std::u16string>(u"+3620666"));
}

}  // namespace
