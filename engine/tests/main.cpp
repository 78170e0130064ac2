/*
 * Runs each registered check, counts it failed when its body raised the shared failure count or
 * threw, names failures on standard error, prints the totals, and exits 1 if any failed.
 */
#include "check.h"

int main() {
    int passed = 0, failed = 0;
    for (const auto& c : kovra::check::registry()) {
        const int before = kovra::check::failures();
        try {
            c.body();
        } catch (const std::exception& e) {
            std::cerr << c.name << ": unexpected exception: " << e.what() << '\n';
            ++kovra::check::failures();
        }
        if (kovra::check::failures() != before) {
            std::cerr << "FAILED: " << c.name << '\n';
            ++failed;
        } else {
            ++passed;
        }
    }
    std::cout << passed << " passed, " << failed << " failed\n";
    return failed == 0 ? 0 : 1;
}
