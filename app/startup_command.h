// The first command after start-up: the start-up lens of the lens files.
#pragma once
#include "optics/files/startup_lens.h"
