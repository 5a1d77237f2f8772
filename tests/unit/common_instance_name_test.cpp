#include "instance_name.h"

#include <gtest/gtest.h>

#include <string>

TEST(InstanceName, PutsTheGuidInTheGlobalNamespace)
{
    char name[INSTANCE_NAME_SIZE];
    ASSERT_TRUE(compose_instance_name("407631B6-78D3-4EFC-A868-40BBB7204CF1", name));
    EXPECT_STREQ(name, "Global\\{407631B6-78D3-4EFC-A868-40BBB7204CF1}");
    EXPECT_EQ(std::string(name).size(), 45u);
}

TEST(InstanceName, RefusesATextTooLongForTheBufferInsteadOfCuttingIt)
{
    char name[INSTANCE_NAME_SIZE];
    EXPECT_TRUE(compose_instance_name(std::string(246, 'A').c_str(), name));
    EXPECT_EQ(std::string(name).size(), 255u);
    EXPECT_FALSE(compose_instance_name(std::string(247, 'A').c_str(), name));
    EXPECT_STREQ(name, "");
    EXPECT_FALSE(compose_instance_name(nullptr, name));
}
