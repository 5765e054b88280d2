// Placeholder until the properties module lands.
#include "cnaDemo.h"

#include "globals.h"

void cnaDemoLoad() { gDemoMode.store(0); }
