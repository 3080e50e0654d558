// SPDX-License-Identifier: MIT
// A request for a drive's authorisation waits on a thread of its own, with a stand-in disk
// service that answers when the test lets it: the caller goes on meanwhile, the answer passes
// once, and a request given up ends without answering and leaves no descriptor open.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "browse/drive_authorisation.h"

using namespace zeth;

namespace {

bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(DriveAuthorisationRequestTest, AnswersOnItsOwnThreadWhileTheCallerGoesOn) {
    std::promise<void> personAnswers;
    std::shared_future<void> answered = personAnswers.get_future().share();
    const int device = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(device, 0);
    const auto service = [answered, device](const std::string& path, const UdisksCancellation&) {
        answered.wait();
        return UdisksOpening{path == "/dev/sdb" ? UdisksAnswer::Opened : UdisksAnswer::Failed, device, ""};
    };
    std::promise<std::thread::id> heard;
    DriveAuthorisationRequest request("/dev/sdb", [&heard] { heard.set_value(std::this_thread::get_id()); }, service);

    // The prompt is open: the caller is not held, and there is no answer yet.
    EXPECT_EQ(request.devicePath(), "/dev/sdb");
    EXPECT_FALSE(request.isAnswered());
    const UdisksOpening early = request.takeAnswer();
    EXPECT_EQ(early.answer, UdisksAnswer::Unavailable);
    EXPECT_EQ(early.fd, -1);

    personAnswers.set_value();
    EXPECT_NE(heard.get_future().get(), std::this_thread::get_id());
    EXPECT_TRUE(request.isAnswered());
    const UdisksOpening taken = request.takeAnswer();
    EXPECT_EQ(taken.answer, UdisksAnswer::Opened);
    EXPECT_EQ(taken.fd, device);
    EXPECT_EQ(request.takeAnswer().fd, -1) << "the descriptor passes once";
    ::close(taken.fd);
}

TEST(DriveAuthorisationRequestTest, GivenUpWhileWaitingItEndsWithoutAnswering) {
    std::atomic<bool> heard{false};
    std::promise<void> asking;
    std::future<void> asked = asking.get_future();
    const auto service = [&asking](const std::string&, const UdisksCancellation& cancellation) {
        asking.set_value();
        while (!cancellation.cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return UdisksOpening{UdisksAnswer::Cancelled, -1, ""};
    };
    {
        DriveAuthorisationRequest request("/dev/sdb", [&heard] { heard = true; }, service);
        asked.wait();
    }  // the window closed while the prompt was open
    EXPECT_FALSE(heard);
}

TEST(DriveAuthorisationRequestTest, AnOpenedDriveNobodyTookIsClosedWithTheRequest) {
    const int device = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(device, 0);
    std::promise<void> answering;
    std::future<void> answered = answering.get_future();
    {
        DriveAuthorisationRequest request(
            "/dev/sdb", [&answering] { answering.set_value(); },
            [device](const std::string&, const UdisksCancellation&) { return UdisksOpening{UdisksAnswer::Opened, device, ""}; });
        answered.wait();
        EXPECT_TRUE(isOpen(device));
    }
    EXPECT_FALSE(isOpen(device));
}

}  // namespace
