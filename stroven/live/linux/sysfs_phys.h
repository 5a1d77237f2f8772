#ifndef STROVEN_SYSFS_PHYS_H
#define STROVEN_SYSFS_PHYS_H

// An event node's physical path as sysfs tells it, read without opening the
// node: the library skips its own devices by their mark before it ever
// opens them (a node it made a moment ago may not yet be readable, and
// opening it would only fail, or read what it sent itself).

#include <string>

// The phys of the node `name` (eventN) in `class_folder` (sysfs's
// class/input): false when sysfs has no such entry.
bool phys_from_sysfs(const std::string &class_folder, const std::string &name, std::string &phys);

#endif
