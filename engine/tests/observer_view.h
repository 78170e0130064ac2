// The checks run on one thread: they look at an observer's state through a reference
// taken under its read lock and kept after it (nothing else changes the observer).
#pragma once

#include "business/observer.h"

inline const kovra::business::观察者状态& 态(const kovra::business::观察者& o) {
    return o.读([](const kovra::business::观察者状态& s) -> const kovra::business::观察者状态& { return s; });
}
