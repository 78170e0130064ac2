// Captures what the engine writes to standard error (the simple log mode's output)
// while a piece of code runs.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace kovra::check {

template <typename F>
std::string 捕获标准错误(F&& f) {
    std::fflush(stderr);
    char path[] = "/tmp/kovra-stderr-XXXXXX";
    const int fd = mkstemp(path);
    const int saved = dup(2);
    dup2(fd, 2);
    f();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(fd);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(path);
    return text.str();
}

}  // namespace kovra::check
