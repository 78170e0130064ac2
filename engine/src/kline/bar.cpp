#include "kline/bar.h"
