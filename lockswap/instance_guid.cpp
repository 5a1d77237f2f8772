#include "instance_guid.h"

const char INSTANCE_GUID[] = "407631B6-78D3-4EFC-A868-40BBB7204CF1";
