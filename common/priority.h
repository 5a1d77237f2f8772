#ifndef PRIORITY_H
#define PRIORITY_H

// The process priority class. Results are not tested: a refused change
// leaves the priority as it was.
void set_priority_high();
void set_priority_normal();

#endif
