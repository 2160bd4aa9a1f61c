// The registration hub: at start-up every subsystem hands over its object
// actions, file actions, document viewers and classes, in a fixed order; at
// exit a short counterpart releases what must be released.
#pragma once

class IActionRegistry;

void registerAllModules();
void registerAll();
// Once per process: a second call, with any registry, does nothing.
void registerParsers(IActionRegistry* registry);
void unregisterAllModules();
void unregisterAll();
