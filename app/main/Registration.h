// The registration hub: at start-up every subsystem hands over its object
// actions, file actions, document viewers and classes, in a fixed order; at
// exit a short counterpart releases what must be released.
#pragma once

void registerAllModules();
void registerAll();
void unregisterAllModules();
void unregisterAll();
