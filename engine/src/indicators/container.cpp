#include "indicators/container.h"
