#include "ui/ToolkitLoader.h"

// The player links the toolkit's libraries as usual here: nothing is left to load.
extern const DeferredToolkit deferredToolkit{};
