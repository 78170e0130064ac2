#include "indicators/calculator.h"
