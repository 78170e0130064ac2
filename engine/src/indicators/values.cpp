#include "indicators/values.h"
