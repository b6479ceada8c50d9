// Writes the settings file once, as a close does: settings_child CONFIG DATA_FILE writes every
// key at its default, with data_file set to DATA_FILE. Prints "written" or the error's message.
#include "app/configuration.h"

#include <cstdio>
#include <exception>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: settings_child CONFIG DATA_FILE\n");
        return 2;
    }
    tessary::app::Settings settings = tessary::app::DefaultSettings("/opt/tessary/");
    settings.dataFileName = argv[2];
    try {
        tessary::app::WriteSettings(argv[1], settings);
    } catch (const std::exception &e) {
        std::printf("%s\n", e.what());
        return 1;
    }
    std::printf("written\n");
    return 0;
}
