// tessary_cards: the command-line companion of the card file program.
#include "cli/cards_cli.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    return tessary::cli::RunCards(args, std::cin, std::cout, std::cerr);
}
