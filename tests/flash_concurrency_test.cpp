// One flash update of an adapter at a time: a second one, from another
// thread or another process, is refused at once while the first runs, and
// the first goes on undisturbed.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "netzelapi.h"
#include "support/flash_test.h"

namespace {

std::atomic<CNA_HANDLE> gAdapter{0};
std::string gImage;
std::atomic<uint32_t> gSecondStatus{0xFFFFFFFF};
std::atomic<bool> gTried{false};

// At the first region write, a second update of the same adapter.
uint32_t secondUpdateFromAnotherThread(void* record) {
    const auto* event = static_cast<const CNA_FLASH_PROGRESS_EVENT*>(record);
    if (event->step != CNA_FLASH_STEP_WRITING || gTried.exchange(true)) return 0;
    std::thread other([] { gSecondStatus = cnaLoadFlashImage(gAdapter, gImage.c_str(), CNA_FLASH_REGION_ALL); });
    other.join();
    return 0;
}

int gStarted[2];
int gGo[2];

// In the child: tells the parent the update is under way, then waits.
uint32_t holdTheUpdate(void* record) {
    const auto* event = static_cast<const CNA_FLASH_PROGRESS_EVENT*>(record);
    if (event->step != CNA_FLASH_STEP_WRITING || event->regionCode != 0x2E) return 0;
    char byte = 1;
    if (::write(gStarted[1], &byte, 1) != 1) ::_exit(90);
    if (::read(gGo[0], &byte, 1) != 1) ::_exit(91);
    return 0;
}

class FlashConcurrency : public testenv::FlashTest {};

TEST_F(FlashConcurrency, ASecondUpdateFromAnotherThreadIsBusy) {
    startWith();
    gAdapter = adapter_;
    gImage = writeImage(plan());
    ASSERT_EQ(cnaRegisterForEvent(CNA_EVENT_FLASH_PROGRESS, secondUpdateFromAnotherThread), CNA_STATUS_OK);
    EXPECT_EQ(cnaLoadFlashImage(adapter_, gImage.c_str(), CNA_FLASH_REGION_ALL), CNA_STATUS_OK);
    cnaUnRegisterForEvent(CNA_EVENT_FLASH_PROGRESS, secondUpdateFromAnotherThread);
    EXPECT_TRUE(gTried);
    EXPECT_EQ(gSecondStatus.load(), CNA_STATUS_BUSY);
    // Once the first has ended, the adapter takes the next one.
    EXPECT_EQ(cnaLoadFlashImage(adapter_, gImage.c_str(), CNA_FLASH_REGION_ALL), CNA_STATUS_OK);
}

TEST_F(FlashConcurrency, ASecondUpdateFromAnotherProcessIsBusy) {
    startWith();
    const std::string image = writeImage(plan());
    ASSERT_EQ(::pipe(gStarted), 0);
    ASSERT_EQ(::pipe(gGo), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(gStarted[0]);
        ::close(gGo[1]);
        cnaRegisterForEvent(CNA_EVENT_FLASH_PROGRESS, holdTheUpdate);
        ::_exit(static_cast<int>(cnaLoadFlashImage(adapter_, image.c_str(), CNA_FLASH_REGION_ALL)));
    }
    ::close(gStarted[1]);
    ::close(gGo[0]);
    char byte = 0;
    ASSERT_EQ(::read(gStarted[0], &byte, 1), 1) << "the child's update did not start";
    EXPECT_EQ(cnaLoadFlashImage(adapter_, image.c_str(), CNA_FLASH_REGION_ALL), CNA_STATUS_BUSY);
    ASSERT_EQ(::write(gGo[1], &byte, 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(cnaLoadFlashImage(adapter_, image.c_str(), CNA_FLASH_REGION_ALL), CNA_STATUS_OK);
}

}  // namespace
