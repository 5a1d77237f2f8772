#include "live/linux/event_batch.h"
#include "live/linux/evdev_strokes.h"
#include "live/linux/input_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A key press and its frame end, as the program's send lays it out.
std::size_t add_press(EventBatch &batch, uint16_t scan_code)
{
    KeyStroke key;
    std::memset(&key, 0, sizeof key);
    key.scan_code = scan_code;
    std::size_t added = key_stroke_events(key, batch.keys_after, batch.events + batch.count);
    take_into_batch(batch, added);
    ++batch.strokes;
    return added;
}

class EventBatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(keys_down, 0, sizeof keys_down);
        ASSERT_EQ(pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
    }
    void TearDown() override
    {
        for (int fd : ends) {
            if (fd >= 0)
                close(fd);
        }
    }
    uint8_t keys_down[BATCH_KEY_BYTES];
    int ends[2];
};

TEST_F(EventBatchTest, AWrittenBatchLeavesTheRecordAsItsEventsDo)
{
    EventBatch batch;
    start_batch(batch, ends[1], keys_down);
    add_press(batch, 0x1E); // A
    ASSERT_FALSE(has_bit(keys_down, KEY_A)) << "the record waits for the write";
    EXPECT_TRUE(flush_batch(batch));
    EXPECT_TRUE(has_bit(keys_down, KEY_A));
    input_event written[4];
    EXPECT_EQ(read(ends[0], written, sizeof written), static_cast<ssize_t>(2 * sizeof(input_event)));
}

TEST_F(EventBatchTest, AFailedWriteIsNotDeliveredAndLeavesTheRecordUnchanged)
{
    close(ends[1]); // the clone is gone
    int closed = ends[1];
    ends[1] = -1;
    EventBatch batch;
    start_batch(batch, closed, keys_down);
    add_press(batch, 0x1E);
    EXPECT_FALSE(flush_batch(batch));
    EXPECT_FALSE(has_bit(keys_down, KEY_A));
    // The next press of the key is a press again, not a repeat of one the
    // system never saw.
    EXPECT_EQ(batch.count, 0u);
    EXPECT_EQ(batch.strokes, 0);
    add_press(batch, 0x1E);
    EXPECT_EQ(batch.events[0].value, 1);
}

TEST_F(EventBatchTest, ASecondPressInOneBatchIsARepeatAndAnEmptyBatchIsWritten)
{
    EventBatch batch;
    start_batch(batch, ends[1], keys_down);
    EXPECT_TRUE(flush_batch(batch));
    add_press(batch, 0x1E);
    add_press(batch, 0x1E);
    EXPECT_EQ(batch.events[2].value, 2);
    EXPECT_EQ(batch_room(batch), BATCH_ROOM - 4);
}

} // namespace
