#include "instance_guid.h"
#include "instance_name.h"

#include <gtest/gtest.h>

TEST(InstanceGuid, NamesTheMarkerInTheGlobalNamespace)
{
    char name[INSTANCE_NAME_SIZE];
    ASSERT_TRUE(compose_instance_name(INSTANCE_GUID, name));
    EXPECT_STREQ(name, "Global\\{407631B6-78D3-4EFC-A868-40BBB7204CF1}");
}
