/*
 * Builds message text by copying the pattern and putting the single argument in place of each
 * placeholder it recognises; any other % sequence is copied unchanged.
 */
#include "store/errors.h"

#include <cstdio>

namespace tessary::store {

std::string Format(const char *pattern, const std::string &arg)
{
    std::string out;
    for (const char *p = pattern; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            out += arg;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

std::string Format(const char *pattern, long long arg)
{
    std::string out;
    for (const char *p = pattern; *p; ++p) {
        if (p[0] == '%' && p[1] == 'd') {
            out += std::to_string(arg);
            ++p;
        } else if (std::string_view(p).substr(0, 4) == "%.8x") {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%.8x", static_cast<unsigned>(arg));
            out += buf;
            p += 3;
        } else {
            out += *p;
        }
    }
    return out;
}

}  // namespace tessary::store
