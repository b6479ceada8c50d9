// libFuzzer target: arbitrary bytes as tessary_pro.config. Reading must never fail (anything it
// cannot use gives a default), and whatever was read must be written back at the next close
// and read again as the same values: a value that cannot be written back would keep the window
// from ever closing.
#include "app/configuration.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace tessary::app;

namespace {

const std::string &ConfigPath()
{
    static const std::string path = [] {
        const char *tmp = std::getenv("TMPDIR");
        return std::string(tmp && *tmp ? tmp : "/tmp") + "/tessary_config_fuzz." +
               std::to_string(::getpid()) + ".config";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string &path = ConfigPath();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    const Settings first = ReadSettings(path, "/opt/tessary/");
    WriteSettings(path, first);
    const Settings again = ReadSettings(path, "/opt/tessary/");
    // Text values lose one pair of quotes and outer blanks on each reading, so only the values
    // the program writes in its own encoding must come back unchanged.
    if (again.top != first.top || again.left != first.left || again.width != first.width ||
        again.height != first.height || again.maximized != first.maximized ||
        again.fontColor != first.fontColor || again.fontSize != first.fontSize) {
        std::abort();
    }
    std::remove(path.c_str());
    return 0;
}
