// Whether a holder of the single-copy marker stops lockswap, and how it is
// named.
#include "copy_rules.h"

#include <gtest/gtest.h>

namespace {

const unsigned long INPUT = 101, UINPUT = 102, OTHER = 500;
const unsigned long SERVICE_GROUPS[] = {INPUT, UINPUT};

InstanceHolder holder(unsigned long uid, std::initializer_list<unsigned long> groups)
{
    InstanceHolder made = {};
    made.known = true;
    made.pid = 4321;
    made.uid = uid;
    for (unsigned long group : groups)
        made.groups[made.group_count++] = group;
    return made;
}

} // namespace

TEST(CopyRules, WhoCouldCapture)
{
    struct Case {
        const char *what;
        InstanceHolder holder;
        bool may_capture;
    } cases[] = {
        {"a member of both groups", holder(1000, {OTHER, INPUT, UINPUT}), true},
        {"both, one as its primary group", holder(1000, {UINPUT, INPUT}), true},
        {"root, in no group", holder(0, {0}), true},
        {"input alone", holder(1000, {OTHER, INPUT}), false},
        {"neither", holder(1000, {OTHER}), false},
        {"one that does not say who it is", InstanceHolder{}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(holder_may_capture(c.holder, SERVICE_GROUPS, 2), c.may_capture) << c.what;
    EXPECT_TRUE(holder_may_capture(holder(1000, {OTHER}), nullptr, 0)) << "no group needed: anyone could";
}

TEST(CopyRules, OnlyTheServiceRunsPastAHolderThatCannotCapture)
{
    EXPECT_FALSE(holder_stops_copy(true, false));
    EXPECT_TRUE(holder_stops_copy(true, true));
    EXPECT_TRUE(holder_stops_copy(false, false));
    EXPECT_TRUE(holder_stops_copy(false, true));
}

TEST(CopyRules, NamesTheHolder)
{
    EXPECT_EQ(holder_text(holder(1000, {}), "alice"), "user alice (process 4321)");
    EXPECT_EQ(holder_text(holder(1000, {}), nullptr), "user 1000 (process 4321)");
    EXPECT_EQ(holder_text(holder(1000, {}), ""), "user 1000 (process 4321)");
    EXPECT_EQ(holder_text(InstanceHolder{}, "alice"), "a process that does not say who it is");
}
