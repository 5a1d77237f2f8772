#include "live/linux/input_device.h"
#include "live/linux/sysfs_phys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

// A sysfs class/input of the test's own, with one node whose phys is given.
class SysfsPhysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/stroven-sysfs-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override
    {
        std::system(("rm -rf '" + root + "'").c_str());
    }
    void node(const std::string &name, const std::string &text)
    {
        std::string folder = root + "/" + name;
        mkdir(folder.c_str(), 0700);
        mkdir((folder + "/device").c_str(), 0700);
        std::ofstream(folder + "/device/phys") << text;
    }
    std::string root;
};

TEST_F(SysfsPhysTest, TheLibrarysOwnNodeIsKnownByItsMarkWithoutOpeningIt)
{
    node("event7", marked_phys(4242, "keyboard") + "\n");
    node("event3", "usb-0000:00:14.0-1/input0\n");
    std::string phys;
    ASSERT_TRUE(phys_from_sysfs(root, "event7", phys));
    EXPECT_TRUE(holds_own_mark(phys, 4242));
    EXPECT_FALSE(holds_own_mark(phys, 4243)) << "another process's device is read like any";
    ASSERT_TRUE(phys_from_sysfs(root, "event3", phys));
    EXPECT_EQ(phys, "usb-0000:00:14.0-1/input0");
}

TEST_F(SysfsPhysTest, ANodeSysfsDoesNotKnowAndOneWithNoPhysAreTold)
{
    node("event1", "\n"); // a device with no physical path
    std::string phys = "left over";
    ASSERT_TRUE(phys_from_sysfs(root, "event1", phys));
    EXPECT_EQ(phys, "");
    EXPECT_FALSE(phys_from_sysfs(root, "event9", phys)) << "the caller then opens the node";
}

} // namespace
